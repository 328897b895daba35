// lire_reponse beside simdjson validating the same bytes, with the decoder's
// peak memory as a multiple of the reply's size.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "reponse.hpp"

// Allocations are counted, to find the decoder's peak; the benchmark runs on
// one thread. Kept out of line: inlined into a caller, GCC would take the
// header step back and the free() for a mismatch with new.
namespace {
std::size_t en_cours = 0, pic = 0;
}

[[gnu::noinline]] void* operator new(std::size_t n) {
  void* p = std::malloc(n + 16);
  if (p == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = n;
  en_cours += n;
  pic = std::max(pic, en_cours);
  return static_cast<char*>(p) + 16;
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  char* base = static_cast<char*>(p) - 16;
  en_cours -= *reinterpret_cast<std::size_t*>(base);
  std::free(base);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// Plain French text with accents, a tab and line breaks, as a JSON string body.
std::string texte_json(std::size_t taille) {
  const std::string phrase =
      "Relevé de compte du mois de mars : 48 213 octets, modifié le 31/03.\\n\\tSolde à reporter "
      "— « épargne » \\\"libre\\\".\\n";
  std::string s;
  s.reserve(taille + phrase.size());
  while (s.size() < taille) s += phrase;
  s.resize(taille);
  while (s.back() == '\\') s.pop_back();
  // Do not cut inside a UTF-8 sequence.
  while ((static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
  if (static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
  return s;
}

// 24 MiB in one text block.
std::string grand_bloc() {
  const std::string tete = R"({"ok":true,"resultat":{"erreur":false,"contenu":[{"genre":"texte","texte":")";
  const std::string queue = R"("}]}})";
  return tete + texte_json(25'165'823 - tete.size() - queue.size()) + queue;
}

// 1 MiB of small blocks and a nested structure.
std::string petits_blocs() {
  std::string s = R"({"ok":true,"outils":["pelkor_lister"],"resultat":{"erreur":false,"contenu":[)";
  std::string structure = R"({"entrees":[)";
  for (int i = 0; s.size() + structure.size() < (1u << 20); ++i) {
    if (i > 0) s += ',', structure += ',';
    s += i % 3 == 2 ? R"(["image","image/png","iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="])"
                    : R"({"genre":"texte","texte":"Facture n° )" + std::to_string(i) + R"( — réglée."})";
    structure += R"({"nom":"facture-)" + std::to_string(i) +
                 R"(.pdf","taille":48213,"modifie":"2026-03-31T18:02:11Z","chemins":[["a",["b",{"c":[1.5,-2,true,null]}]]]})";
  }
  return s + "],\"structure\":" + structure + "]}}}";
}

const std::string& reponse(int cas) {
  static const std::string grande = grand_bloc(), petites = petits_blocs();
  return cas == 0 ? grande : petites;
}

void BM_lire_reponse(benchmark::State& etat) {
  const std::string& ligne = reponse(static_cast<int>(etat.range(0)));
  std::size_t pic_relatif = 0;
  for (auto _ : etat) {
    const std::size_t avant = en_cours;
    pic = avant;
    auto r = lire_reponse(ligne);
    if (!r) etat.SkipWithError("illisible");
    pic_relatif = std::max(pic_relatif, pic - avant);
    benchmark::DoNotOptimize(r);
    // Dropping the records is the caller's cost, not the decoder's.
    etat.PauseTiming();
    r.reset();
    etat.ResumeTiming();
  }
  etat.SetBytesProcessed(static_cast<int64_t>(etat.iterations() * ligne.size()));
  // The line itself plus what decoding it holds at most, over the line.
  etat.counters["memoire/reponse"] =
      static_cast<double>(ligne.size() + pic_relatif) / static_cast<double>(ligne.size());
}
BENCHMARK(BM_lire_reponse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_simdjson_valider(benchmark::State& etat) {
  const simdjson::padded_string ligne(reponse(static_cast<int>(etat.range(0))));
  simdjson::dom::parser lecteur;
  for (auto _ : etat) {
    auto document = lecteur.parse(ligne);
    if (document.error()) etat.SkipWithError("invalide");
    benchmark::DoNotOptimize(document);
  }
  etat.SetBytesProcessed(static_cast<int64_t>(etat.iterations() * ligne.size()));
}
BENCHMARK(BM_simdjson_valider)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
