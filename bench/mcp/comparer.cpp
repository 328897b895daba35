// Whole-process benchmark of the MCP server: "tools/call" per second one at a
// time and with 16 in flight, and resident memory idle and after the calls, for
// pelkor-mcp and for the same relay on the TypeScript SDK's server
// (relais-sdk.mjs, run with node), against one instant stand-in application,
// in one run. The driver is lean C++ so that it weighs little in the figures.
//   banc-mcp [calls, default 10000]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "appli_ia.hpp"

namespace {

struct Mesure {
  double seq = 0, par16 = 0, repos = 0, apres = 0, anonyme = 0, cpu_ms = 0;
};

class Serveur {
 public:
  Serveur(std::vector<std::string> argv, const std::string& xdg) {
    int entree[2], sortie[2];
    if (::pipe2(entree, O_CLOEXEC) || ::pipe2(sortie, O_CLOEXEC)) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(entree[0], 0);
      ::dup2(sortie[1], 1);
      ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
      ::setenv("PELKOR_JETON", jeton_valable().c_str(), 1);
      std::vector<char*> a;
      for (auto& s : argv) a.push_back(s.data());
      a.push_back(nullptr);
      ::execvp(a[0], a.data());
      ::_exit(127);
    }
    ::close(entree[0]);
    ::close(sortie[1]);
    vers_ = entree[1];
    depuis_ = sortie[0];
  }
  ~Serveur() {
    ::close(vers_);
    ::close(depuis_);
    ::waitpid(pid_, nullptr, 0);
  }

  void envoyer(const std::string& ligne) {
    if (::write(vers_, ligne.data(), ligne.size()) != static_cast<ssize_t>(ligne.size()))
      std::abort();
  }
  std::string lire() {
    for (;;) {
      if (auto nl = recu_.find('\n', debut_); nl != std::string::npos) {
        std::string l = recu_.substr(debut_, nl - debut_);
        debut_ = nl + 1;
        if (debut_ > 65536) recu_.erase(0, std::exchange(debut_, 0));
        return l;
      }
      char tampon[65536];
      const ssize_t n = ::read(depuis_, tampon, sizeof tampon);
      if (n <= 0) std::abort();
      recu_.append(tampon, static_cast<size_t>(n));
    }
  }
  double rss_mib() const { return champ_status("VmRSS:") / 1024.0; }
  // Memory of the process's own, without the pages of its shared libraries.
  double anonyme_mib() const { return champ_status("RssAnon:") / 1024.0; }
  double cpu_ms() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
    std::string tout((std::istreambuf_iterator<char>(f)), {});
    std::istringstream s(tout.substr(tout.rfind(')') + 2));
    std::string x;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15; ++i) {
      s >> x;
      if (i == 14) utime = std::stod(x);
      if (i == 15) stime = std::stod(x);
    }
    return (utime + stime) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

 private:
  long champ_status(const std::string& nom) const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
    for (std::string l; std::getline(f, l);)
      if (l.rfind(nom, 0) == 0) return std::stol(l.substr(nom.size()));
    return 0;
  }
  pid_t pid_;
  int vers_, depuis_;
  std::string recu_;
  size_t debut_ = 0;
};

std::string appel(long id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"pelkor_etat","arguments":{}}})"
         "\n";
}

// `n` calls, `en_vol` of them outstanding at any time; calls per second.
double chronometrer(Serveur& s, long& id, long n, int en_vol) {
  const auto debut = std::chrono::steady_clock::now();
  long envoyes = 0, recus = 0;
  std::string paquet;
  while (envoyes < n && envoyes < en_vol) paquet += appel(++id), ++envoyes;
  s.envoyer(paquet);
  while (recus < n) {
    const std::string r = s.lire();
    if (r.find(R"("isError":false)") == std::string::npos) {
      std::fprintf(stderr, "réponse inattendue : %s\n", r.c_str());
      std::exit(1);
    }
    ++recus;
    if (envoyes < n) s.envoyer(appel(++id)), ++envoyes;
  }
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - debut;
  return static_cast<double>(n) / d.count();
}

Mesure mesurer(std::vector<std::string> argv, const std::string& xdg, long appels) {
  Serveur s(std::move(argv), xdg);
  s.envoyer(
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
      R"("capabilities":{},"clientInfo":{"name":"banc","version":"1"}}})"
      "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      "\n"
      R"({"jsonrpc":"2.0","id":"liste","method":"tools/list"})"
      "\n");
  s.lire();
  s.lire();
  Mesure m;
  m.repos = s.rss_mib();
  long id = 0;
  chronometrer(s, id, 500, 4);  // warm-up
  const double cpu = s.cpu_ms();
  m.seq = chronometrer(s, id, appels / 2, 1);
  m.par16 = chronometrer(s, id, appels / 2, 16);
  m.cpu_ms = (s.cpu_ms() - cpu) / static_cast<double>(appels) * 1000.0;  // µs per call
  m.apres = s.rss_mib();
  m.anonyme = s.anonyme_mib();
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const long appels = argc > 1 ? std::atol(argv[1]) : 10000;
  DossierTemporaire xdg;
  AppliIa appli(
      xdg.chemin(),
      {.script =
           R"(* ligne {"ok":true,"resultat":{"erreur":false,"contenu":[{"genre":"texte","texte":"ok"}],"structure":{"ok":true}}})"});
  if (!appli.prete()) return 1;
  const std::string catalogue = xdg.chemin() + "/catalogue.json";
  if (std::system((std::string(PELKOR_MCP) + " outils > " + catalogue).c_str()) != 0) return 1;

  const Mesure nous = mesurer({PELKOR_MCP}, xdg.chemin(), appels);
  const Mesure eux = mesurer({"node", RELAIS_SDK, catalogue}, xdg.chemin(), appels);

  std::printf("%-16s %12s %12s %14s %14s %14s %12s\n", "", "calls/s seq", "calls/s x16",
              "RSS idle MiB", "RSS after MiB", "anon after MiB", "CPU µs/call");
  for (const auto& [nom, m] : {std::pair{"pelkor-mcp", nous}, std::pair{"TypeScript SDK", eux}})
    std::printf("%-16s %12.0f %12.0f %14.1f %14.1f %14.1f %12.1f\n", nom, m.seq, m.par16, m.repos,
                m.apres, m.anonyme, m.cpu_ms);
  std::printf("%-16s %11.1fx %11.1fx %13.1fx %13.1fx %13.1fx %11.1fx\n", "ratio",
              nous.seq / eux.seq, nous.par16 / eux.par16, eux.repos / nous.repos,
              eux.apres / nous.apres, eux.anonyme / nous.anonyme, eux.cpu_ms / nous.cpu_ms);
  std::printf(
      "(after: once %ld calls are answered; anon: RssAnon, without shared libraries; ratios of "
      "memory and CPU: SDK over pelkor-mcp)\n",
      appels + 500);
  return 0;
}
