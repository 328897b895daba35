// One exchange (connect, peer check, send, read, strict decoding) beside a
// raw round trip of the same bytes on the same stand-in application.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <cstring>
#include <memory>

#include "appli_ia.hpp"
#include "prise.hpp"

namespace {

struct Banc {
  DossierTemporaire xdg;
  std::unique_ptr<AppliIa> appli;
  std::string dossier = xdg.chemin() + "/rodor.pelkor.bureau";
  Demande demande =
      *Demande::nouvelle(jeton_valable(), "banc",
                         Appel{"pelkor_lister", *lire_texte_json(R"({"chemin":"Factures"})")});

  // Small: the stand-in's usual answer to pelkor_lister; large: a 1 MiB line.
  explicit Banc(bool grande)
      : appli(std::make_unique<AppliIa>(
            xdg.chemin(), AppliIa::Options{.script = grande ? "* geante 1048576" : ""})) {}
};

Banc& banc(bool grande) {
  static Banc petit(false), grand(true);
  return grande ? grand : petit;
}

void BM_echanger(benchmark::State& etat) {
  Banc& b = banc(etat.range(0) != 0);
  asio::io_context boucle(1);
  for (auto _ : etat) {
    bool lu = false;
    asio::co_spawn(
        boucle, echanger(b.dossier, b.demande, std::chrono::seconds(10)),
        [&](std::exception_ptr, IssueEchange i) { lu = std::holds_alternative<Reponse>(i); });
    boucle.run();
    boucle.restart();
    if (!lu) etat.SkipWithError("échange manqué");
  }
}
BENCHMARK(BM_echanger)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same bytes over a blocking socket: no peer check, no time limit, no decoding.
void BM_aller_retour_brut(benchmark::State& etat) {
  Banc& b = banc(etat.range(0) != 0);
  const std::string ligne = b.demande.ligne();
  sockaddr_un adresse{};
  adresse.sun_family = AF_UNIX;
  const std::string chemin = b.dossier + "/ia.sock";
  std::memcpy(adresse.sun_path, chemin.c_str(), chemin.size() + 1);
  for (auto _ : etat) {
    std::string reponse;  // a fresh buffer, as each exchange has
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 ||
        ::send(fd, ligne.data(), ligne.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(ligne.size()))
      etat.SkipWithError("connexion manquée");
    char tampon[8192];
    for (;;) {
      const ssize_t n = ::read(fd, tampon, sizeof tampon);
      if (n <= 0) break;
      reponse.append(tampon, static_cast<size_t>(n));
      if (std::memchr(tampon, '\n', static_cast<size_t>(n)) != nullptr) break;
    }
    ::close(fd);
    benchmark::DoNotOptimize(reponse);
  }
}
BENCHMARK(BM_aller_retour_brut)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
