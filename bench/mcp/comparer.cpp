// Whole-process benchmark of the MCP server's "tools/call", against one
// instant stand-in application, in one run:
//   - the raw socket floor: the same reply over a bare connection, no relay;
//   - pelkor-mcp, and the same relay on the TypeScript SDK's server
//     (relais-sdk.mjs, run with node): the time each adds above the floor, one
//     call at a time and with 16 in flight;
//   - relais-poll, a plain poll() relay without JSON: the floor of the CPU a
//     relay spends per call; and the same with threads of its own reading
//     standard input and writing standard output, as pelkor-mcp's design has
//     them: the floor of that design;
//   - one hand-over between two threads through a pipe, which that design pays
//     twice per call;
// then resident memory idle and after the calls. Rounds are interleaved and
// each figure is the median over them, so that a busy machine weighs on every
// contestant alike. The driver is lean C++ so that it weighs little. A third
// argument names another pelkor-mcp build, measured beside in the same run.
//   banc-mcp [calls per measure, default 2000] [rounds, default 7] [another pelkor-mcp]
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "appli_ia.hpp"

namespace {

using Horloge = std::chrono::steady_clock;

const std::string reponse_appli =
    R"({"ok":true,"resultat":{"erreur":false,"contenu":[{"genre":"texte","texte":"ok"}],"structure":{"ok":true}}})";

// A relay under test, fed on its standard input and read on its standard output.
class Processus {
 public:
  Processus(std::vector<std::string> argv, const std::string& xdg) {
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
  ~Processus() {
    ::close(vers_);
    ::close(depuis_);
    ::waitpid(pid_, nullptr, 0);
  }
  Processus(const Processus&) = delete;
  Processus& operator=(const Processus&) = delete;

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
  // Time on a processor of all its threads, in nanoseconds.
  double cpu_ns() const {
    const std::string taches = "/proc/" + std::to_string(pid_) + "/task";
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(taches.c_str()), ::closedir);
    double total = 0;
    while (const dirent* e = d ? ::readdir(d.get()) : nullptr) {
      if (e->d_name[0] == '.') continue;
      std::ifstream f(taches + "/" + e->d_name + "/schedstat");
      double ns = 0;
      f >> ns;
      total += ns;
    }
    return total;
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

// One figure per round of each measure.
struct Releves {
  std::vector<double> seq, par16, cpu;  // µs per call
};

double mediane(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// `n` calls through a relay, `en_vol` outstanding at any time; µs per call.
double chronometrer(Processus& p, const char* attendu, long& id, long n, int en_vol) {
  const auto debut = Horloge::now();
  long envoyes = 0, recus = 0;
  std::string paquet;
  while (envoyes < n && envoyes < en_vol) paquet += appel(++id), ++envoyes;
  p.envoyer(paquet);
  while (recus < n) {
    const std::string r = p.lire();
    if (r.find(attendu) == std::string::npos) {
      std::fprintf(stderr, "réponse inattendue : %s\n", r.c_str());
      std::exit(1);
    }
    ++recus;
    if (envoyes < n) p.envoyer(appel(++id)), ++envoyes;
  }
  const std::chrono::duration<double, std::micro> d = Horloge::now() - debut;
  return d.count() / static_cast<double>(n);
}

// The floor: the driver itself connects to the stand-in, sends the request
// line and reads the reply line, `en_vol` connections at a time.
class Brut {
 public:
  Brut(const std::string& chemin, std::string ligne) : ligne_(std::move(ligne)) {
    adresse_.sun_family = AF_UNIX;
    std::memcpy(adresse_.sun_path, chemin.c_str(), chemin.size() + 1);
  }

  double chronometrer(long n, int en_vol) {
    const auto debut = Horloge::now();
    std::vector<pollfd> ouvertes;
    long lances = 0, finis = 0;
    while (finis < n) {
      while (lances < n && static_cast<int>(ouvertes.size()) < en_vol)
        ouvertes.push_back({ouvrir(), POLLIN, 0}), ++lances;
      // One at a time, the read blocks: no poll that a relay would not pay either.
      if (en_vol > 1 && ::poll(ouvertes.data(), ouvertes.size(), -1) < 0) std::abort();
      for (size_t i = 0; i < ouvertes.size();) {
        if (en_vol > 1 && !ouvertes[i].revents) {
          ++i;
          continue;
        }
        lire_reponse(ouvertes[i].fd);
        ::close(ouvertes[i].fd);
        ouvertes.erase(ouvertes.begin() + static_cast<long>(i));
        ++finis;
      }
    }
    const std::chrono::duration<double, std::micro> d = Horloge::now() - debut;
    return d.count() / static_cast<double>(n);
  }

 private:
  int ouvrir() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&adresse_), sizeof adresse_) != 0 ||
        ::send(fd, ligne_.data(), ligne_.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(ligne_.size()))
      std::abort();
    return fd;
  }
  // The stand-in answers in one small write: one read takes the whole line.
  static void lire_reponse(int fd) {
    char tampon[8192];
    std::string recu;
    for (;;) {
      const ssize_t n = ::read(fd, tampon, sizeof tampon);
      if (n <= 0) std::abort();
      recu.append(tampon, static_cast<size_t>(n));
      if (recu.back() == '\n') return;
    }
  }

  sockaddr_un adresse_{};
  std::string ligne_;
};

// What handing a byte to another thread of this process costs, through a
// pipe as pelkor-mcp's threads do: µs of wall time and of CPU per hand-over.
// A relay that reads and writes its standard streams on threads of their own
// pays two more of them per call than one that polls the streams itself.
struct Passage {
  double duree = 0, cpu = 0;
};

Passage mesurer_passage(long n) {
  int aller[2], retour[2];
  if (::pipe2(aller, O_CLOEXEC) || ::pipe2(retour, O_CLOEXEC)) std::abort();
  const auto cpu = [] {
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e6 +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
  };
  std::thread autre([&] {
    char c;
    for (long i = 0; i < n; ++i)
      if (::read(aller[0], &c, 1) != 1 || ::write(retour[1], &c, 1) != 1) std::abort();
  });
  const double cpu_avant = cpu();
  const auto debut = Horloge::now();
  char c = 1;
  for (long i = 0; i < n; ++i)
    if (::write(aller[1], &c, 1) != 1 || ::read(retour[0], &c, 1) != 1) std::abort();
  const std::chrono::duration<double, std::micro> d = Horloge::now() - debut;
  autre.join();
  for (const int fd : {aller[0], aller[1], retour[0], retour[1]}) ::close(fd);
  return {d.count() / static_cast<double>(2 * n), (cpu() - cpu_avant) / static_cast<double>(2 * n)};
}

// A relay process with what it answers, its figures and its memory.
struct Concurrent {
  const char* nom;
  const char* attendu;  // found in each answer of a successful call
  std::unique_ptr<Processus> processus;
  Releves releves;
  long id = 0;
  double repos = 0;

  void mesurer(long n) {
    Processus& p = *processus;
    const double cpu = p.cpu_ns();
    releves.seq.push_back(chronometrer(p, attendu, id, n, 1));
    releves.par16.push_back(chronometrer(p, attendu, id, 2 * n, 16));
    releves.cpu.push_back((p.cpu_ns() - cpu) / 1000.0 / static_cast<double>(3 * n));
  }
};

void demarrer_mcp(Processus& p) {
  p.envoyer(
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
      R"("capabilities":{},"clientInfo":{"name":"banc","version":"1"}}})"
      "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      "\n"
      R"({"jsonrpc":"2.0","id":"liste","method":"tools/list"})"
      "\n");
  p.lire();
  p.lire();
}

void ligne_de_releve(const char* nom, double seq, double sur_seq, double par16, double sur_16,
                     const char* cpu) {
  std::printf("  %-22s %9.1f %9.1f %11.1f %9.1f %11s\n", nom, seq, sur_seq, par16, sur_16, cpu);
}

// One row of the comparison: ours, the peer's, and how far apart.
void ligne_de_rapport(const char* mesure, double nous, const char* pair, double eux, double ratio,
                      const char* sens, const char* but) {
  std::printf("  %-38s %9.1f µs   %-15s %9.1f µs   %5.2fx %-5s  %s\n", mesure, nous, pair, eux,
              ratio, sens, but);
}

}  // namespace

int main(int argc, char** argv) {
  const long appels = argc > 1 ? std::atol(argv[1]) : 2000;
  const int tours = argc > 2 ? std::atoi(argv[2]) : 7;
  const char* autre = argc > 3 ? argv[3] : nullptr;  // another build, to compare in the same run
  DossierTemporaire xdg;
  AppliIa appli(xdg.chemin(), {.script = "* ligne " + reponse_appli});
  if (!appli.prete()) return 1;
  const std::string catalogue = xdg.chemin() + "/catalogue.json";
  if (std::system((std::string(PELKOR_MCP) + " outils > " + catalogue).c_str()) != 0) return 1;
  const std::string prise = xdg.chemin() + "/rodor.pelkor.bureau/ia.sock";

  // The floor sends what pelkor-mcp sends for the same call.
  Brut brut(prise, R"({"v":1,"jeton":")" + jeton_valable() +
                       R"(","relais":"0.6.8","client":"banc 1","appel":{"outil":"pelkor_etat",)"
                       R"("arguments":{}}})"
                       "\n");
  Releves plancher;

  const auto relais_mcp = [&](const char* nom, std::vector<std::string> argv) {
    return Concurrent{
        nom, R"("isError":false)", std::make_unique<Processus>(std::move(argv), xdg.chemin()), {}};
  };
  std::vector<Concurrent> relais;
  relais.push_back(relais_mcp("pelkor-mcp", {PELKOR_MCP}));
  relais.push_back(relais_mcp("TypeScript SDK relay", {"node", RELAIS_SDK, catalogue}));
  if (autre) relais.push_back(relais_mcp("pelkor-mcp, argument 3", {autre}));
  for (auto& r : relais) {
    demarrer_mcp(*r.processus);
    r.repos = r.processus->rss_mib();
  }
  const auto relais_poll = [&](const char* nom, std::vector<std::string> argv) {
    return Concurrent{
        nom, R"("erreur":false)", std::make_unique<Processus>(std::move(argv), xdg.chemin()), {}};
  };
  relais.push_back(relais_poll("poll() relay, no JSON", {RELAIS_POLL, prise}));
  relais.push_back(relais_poll("same, stream threads", {RELAIS_POLL, "--fils", prise}));
  for (auto& r : relais) chronometrer(*r.processus, r.attendu, r.id, 500, 4);  // warm-up

  // Each round takes them all in another order.
  std::vector<double> passages, passages_cpu;
  std::vector<std::function<void()>> mesures = {
      [&] {
        plancher.seq.push_back(brut.chronometrer(appels, 1));
        plancher.par16.push_back(brut.chronometrer(2 * appels, 16));
      },
      [&] {
        const Passage p = mesurer_passage(appels);
        passages.push_back(p.duree);
        passages_cpu.push_back(p.cpu);
      }};
  for (auto& r : relais) mesures.push_back([&r, appels] { r.mesurer(appels); });
  for (int t = 0; t < tours; ++t)
    for (size_t k = 0; k < mesures.size(); ++k)
      mesures[(k + static_cast<size_t>(t)) % mesures.size()]();

  const double brut_seq = mediane(plancher.seq), brut_16 = mediane(plancher.par16);
  std::printf(
      "tools/call, µs per call: median of %d interleaved rounds of %ld calls one at a time "
      "and %ld with 16 in flight\n",
      tours, appels, 2 * appels);
  std::printf("  %-22s %19s %21s %11s\n", "", "one at a time", "16 in flight", "CPU");
  std::printf("  %-22s %9s %9s %11s %9s %11s\n", "", "per call", "above", "per call", "above",
              "per call");
  ligne_de_releve("raw socket floor", brut_seq, 0, brut_16, 0, "-");
  for (const auto& r : relais) {
    char cpu[32];
    std::snprintf(cpu, sizeof cpu, "%.1f", mediane(r.releves.cpu));
    const double seq = mediane(r.releves.seq), par16 = mediane(r.releves.par16);
    ligne_de_releve(r.nom, seq, seq - brut_seq, par16, par16 - brut_16, cpu);
  }

  const Concurrent &nous = relais[0], &sdk = relais[1], &poll = relais[relais.size() - 2],
                   &poll_fils = relais.back();
  std::printf("  %-22s %9.1f %9s %11s %9s %11.1f\n", "hand-over via a pipe", mediane(passages),
              "", "", "", mediane(passages_cpu));

  const double nous_seq = mediane(nous.releves.seq) - brut_seq,
               sdk_seq = mediane(sdk.releves.seq) - brut_seq;
  const double nous_16 = mediane(nous.releves.par16) - brut_16,
               sdk_16 = mediane(sdk.releves.par16) - brut_16;
  const double nous_cpu = mediane(nous.releves.cpu), poll_cpu = mediane(poll.releves.cpu);
  std::printf("\n  %-38s %12s   %-15s %12s   %-12s  %s\n", "pelkor-mcp against", "ours", "",
              "theirs", "ratio", "goal");
  ligne_de_rapport("time above the floor, one at a time", nous_seq, "TS SDK relay", sdk_seq,
                   sdk_seq / nous_seq, "less", ">= 4x less");
  ligne_de_rapport("time above the floor, 16 in flight", nous_16, "TS SDK relay", sdk_16,
                   sdk_16 / nous_16, "less", ">= 6x less");
  ligne_de_rapport("server CPU per call", nous_cpu, "poll() relay", poll_cpu, nous_cpu / poll_cpu,
                   "floor", "<= 2x the floor");
  // The least that a relay with threads of its own for its standard streams
  // adds, measured: the goals that this design can reach on this machine.
  const double fils_seq = mediane(poll_fils.releves.seq) - brut_seq,
               fils_cpu = mediane(poll_fils.releves.cpu);
  std::printf(
      "  (the poll() relay with stream threads, no JSON, the most this design can give:\n"
      "   %.1f µs above the floor one at a time, %.2fx less than the TS SDK relay; %.1f µs of\n"
      "   CPU per call, %.2fx the floor)\n",
      fils_seq, sdk_seq / fils_seq, fils_cpu, fils_cpu / poll_cpu);

  std::printf("\n  %-22s %14s %14s %14s\n", "resident memory, MiB", "idle", "after", "anon after");
  for (const auto& r : relais)
    if (r.repos > 0)
      std::printf("  %-22s %14.1f %14.1f %14.1f\n", r.nom, r.repos, r.processus->rss_mib(),
                  r.processus->anonyme_mib());
  std::printf("  (after: once every call is answered; anon: RssAnon, without shared libraries)\n");
  return 0;
}
