// lire_reponse beside simdjson's validation of the same bytes, in interleaved
// rounds on one process, and the decoder's peak memory as a multiple of the
// reply. On a shared machine the ratio of each round (both measured a moment
// apart) is steadier than either time: the median of those ratios is reported.
//   banc-lire-reponse [rounds, default 15]
#include <malloc.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "reponse.hpp"

// Allocations are counted as the allocator holds them (usable size and chunk
// header), to find the decoder's peak; the benchmark runs on one thread. Kept
// out of line: inlined into a caller, GCC would pair the free() with new.
namespace {
std::size_t en_cours = 0, pic = 0;
std::size_t tenus(void* p) { return malloc_usable_size(p) + sizeof(std::size_t); }
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t n) {
  void* p = std::malloc(n);
  if (p == nullptr) throw std::bad_alloc();
  en_cours += tenus(p);
  pic = std::max(pic, en_cours);
  return p;
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  en_cours -= tenus(p);
  std::free(p);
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

// The longest line the relay reads, without its newline.
constexpr std::size_t ligne_max = 25'165'823;

// One text block of nearly the whole line.
std::string un_texte() {
  const std::string tete = R"({"ok":true,"resultat":{"erreur":false,"contenu":[{"genre":"texte","texte":")";
  const std::string queue = R"("}]}})";
  return tete + texte_json(ligne_max - tete.size() - queue.size()) + queue;
}

// Small blocks of both kinds and forms, and a structure of nested entries
// whose keys do not come in byte order, up to about `taille` bytes.
std::string blocs_et_structure(std::size_t taille) {
  std::string s = R"({"ok":true,"outils":["pelkor_lister"],"resultat":{"erreur":false,"contenu":[)";
  std::string structure = R"({"entrees":[)";
  const std::string fin = "],\"structure\":]}}}";
  for (int i = 0;; ++i) {
    std::string bloc =
        i % 3 == 2
            ? R"(["image","image/png","iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="])"
            : R"({"genre":"texte","texte":"Facture n° )" + std::to_string(i) + R"( — réglée."})";
    std::string entree = R"({"nom":"facture-)" + std::to_string(i) +
                         R"(.pdf","taille":48213,"modifie":"2026-03-31T18:02:11Z","chemins":[["a",["b",{"c":[1.5,-2,true,null]}]]]})";
    if (s.size() + structure.size() + bloc.size() + entree.size() + fin.size() + 2 > taille) break;
    if (i > 0) s += ',', structure += ',';
    s += bloc;
    structure += entree;
  }
  return s + "],\"structure\":" + structure + "]}}}";
}

struct Cas {
  const char* nom;
  std::string ligne;
  simdjson::padded_string rembourree;
  std::size_t repetitions;  // decodings per measure, so that each lasts a few ms at least
  std::vector<double> nous, simd, rapports;
  double memoire = 0;

  Cas(const char* n, std::string l, std::size_t r)
      : nom(n), ligne(std::move(l)), rembourree(ligne), repetitions(r) {}
};

using Horloge = std::chrono::steady_clock;

double millisecondes(Horloge::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Decoding only: dropping the records is the caller's cost.
double mesurer_nous(Cas& c) {
  Horloge::duration total{};
  for (std::size_t i = 0; i < c.repetitions; ++i) {
    const std::size_t avant = en_cours;
    pic = avant;
    const auto debut = Horloge::now();
    auto r = lire_reponse(c.ligne);
    total += Horloge::now() - debut;
    if (!r) {
      std::fprintf(stderr, "%s : illisible\n", c.nom);
      std::exit(1);
    }
    // The line itself plus what decoding it holds at most, over the line.
    c.memoire = std::max(c.memoire, static_cast<double>(c.ligne.size() + pic - avant) /
                                        static_cast<double>(c.ligne.size()));
  }
  return millisecondes(total) / static_cast<double>(c.repetitions);
}

double mesurer_simdjson(Cas& c, simdjson::dom::parser& lecteur) {
  const auto debut = Horloge::now();
  for (std::size_t i = 0; i < c.repetitions; ++i) {
    auto document = lecteur.parse(c.rembourree);
    if (document.error()) {
      std::fprintf(stderr, "%s : invalide pour simdjson\n", c.nom);
      std::exit(1);
    }
  }
  return millisecondes(Horloge::now() - debut) / static_cast<double>(c.repetitions);
}

double mediane(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int tours = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::vector<Cas> cas;
  cas.emplace_back("1 MiB, blocs et structure", blocs_et_structure(1u << 20), 20);
  cas.emplace_back("24 MiB, blocs et structure", blocs_et_structure(ligne_max), 1);
  cas.emplace_back("24 MiB, un texte", un_texte(), 1);
  simdjson::dom::parser lecteur;
  for (Cas& c : cas) mesurer_simdjson(c, lecteur), mesurer_nous(c);  // warm-up

  for (int t = 0; t < tours; ++t) {
    for (Cas& c : cas) {
      // Alternate which goes first, so that neither always follows the other.
      double nous, simd;
      if (t % 2) {
        nous = mesurer_nous(c);
        simd = mesurer_simdjson(c, lecteur);
      } else {
        simd = mesurer_simdjson(c, lecteur);
        nous = mesurer_nous(c);
      }
      c.nous.push_back(nous);
      c.simd.push_back(simd);
      c.rapports.push_back(nous / simd);
    }
  }

  std::printf("%-28s %12s %14s %14s %16s\n", "reply", "decoding ms", "simdjson ms",
              "time ratio", "peak / reply");
  for (const Cas& c : cas)
    std::printf("%-28s %12.2f %14.2f %13.2fx %15.2fx\n", c.nom, mediane(c.nous), mediane(c.simd),
                mediane(c.rapports), c.memoire);
  std::printf(
      "(medians of %d interleaved rounds; time ratio: median of each round's decoding over "
      "simdjson's validation of the same bytes; peak: the line and the most the decoder holds "
      "at once, as the allocator holds it, over the line)\n",
      tours);
  return 0;
}
