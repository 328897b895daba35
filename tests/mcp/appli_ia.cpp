/*
 * Implements the test helpers: a temporary folder removed with its contents, whole-file reads and
 * writes, and AppliIa. AppliIa writes its script into the xdg folder and starts APPLI_IA with the
 * data folder, script, journal and event-file paths. It then waits for the program's first line on
 * a pipe before tests use it. Tests later read the journal and event files back as lines.
 */
#include "appli_ia.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "processus.hpp"
#include "reglages.hpp"

DossierTemporaire::DossierTemporaire() {
  char modele[] = "/tmp/pelkor-essai-XXXXXX";
  // mkdtemp fills in the X's in place; on failure the process aborts, since no test can run
  // without the folder.
  if (::mkdtemp(modele) == nullptr) std::abort();
  chemin_ = modele;
}

DossierTemporaire::~DossierTemporaire() {
  std::error_code ignoree;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(chemin_, ignoree);
}

std::string lire_fichier(const std::string& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void ecrire_fichier(const std::string& chemin, const std::string& contenu) {
  std::ofstream(chemin, std::ios::binary) << contenu;
}

std::vector<std::string> lignes_de(const std::string& chemin) {
  std::vector<std::string> lignes;
  std::istringstream s(lire_fichier(chemin));
  for (std::string l; std::getline(s, l);) lignes.push_back(l);
  return lignes;
}

AppliIa::AppliIa(const std::string& xdg, const Options& options)
    : journal_(xdg + "/journal"), evenements_(xdg + "/evenements") {
  const std::string script = xdg + "/script";
  ecrire_fichier(script, options.script);
  std::vector<std::string> argv = {
      APPLI_IA,
      "--dossier",
      options.dossier.empty() ? xdg + "/rodor.pelkor.bureau" : options.dossier,
      "--script",
      script,
      "--journal",
      journal_,
      "--evenements",
      evenements_};
  argv.insert(argv.end(), options.en_plus.begin(), options.en_plus.end());
  int sortie[2];
  // Closing the parent's copy of the write end after starting the child lets read see end of file
  // if the program exits without writing.
  if (::pipe2(sortie, O_CLOEXEC) != 0) std::abort();
  const int nul = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_ = demarrer(argv, {}, nul, sortie[1], nul);
  ::close(nul);
  ::close(sortie[1]);
  std::string lu;
  char c;
  while (::read(sortie[0], &c, 1) == 1 && c != '\n') lu += c;
  ::close(sortie[0]);
  pret_ = lu == "pret";
}

AppliIa::~AppliIa() {
  ::kill(pid_, SIGTERM);
  attendre(pid_);
}

void AppliIa::signaler() const {
  ::kill(pid_, SIGUSR1);
}

bool AppliIa::attendre_evenement(const std::string& evenement) const {
  using namespace std::chrono_literals;
  // 3000 polls 10 ms apart give the 30 s limit.
  for (int tours = 0; tours < 3000; ++tours) {
    const auto vus = evenements();
    if (std::find(vus.begin(), vus.end(), evenement) != vus.end()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

std::string jeton_valable() {
  return PELKOR_PREFIXE_JETON "0123456789ab_" + std::string(64, 'c');
}
