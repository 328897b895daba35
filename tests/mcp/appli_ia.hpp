// Test helpers of the relay: temporary folders and the stand-in desktop
// application on ia.sock.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A fresh folder under /tmp, removed with everything in it.
class DossierTemporaire {
 public:
  DossierTemporaire();
  ~DossierTemporaire();
  DossierTemporaire(const DossierTemporaire&) = delete;
  DossierTemporaire& operator=(const DossierTemporaire&) = delete;
  const std::string& chemin() const { return chemin_; }

 private:
  std::string chemin_;
};

std::string lire_fichier(const std::string& chemin);
void ecrire_fichier(const std::string& chemin, const std::string& contenu);
// The lines of a file, without their newlines.
std::vector<std::string> lignes_de(const std::string& chemin);

// The stand-in application, started in `xdg`/rodor.pelkor.bureau (or in
// `dossier` when given) with a script; it records requests and events in
// files of `xdg`. Stopped when destroyed.
class AppliIa {
 public:
  struct Options {
    std::string script{};                // the rules, one a line
    std::vector<std::string> en_plus{};  // further command-line options
    std::string dossier{};               // the data folder, when not the default one
  };
  AppliIa(const std::string& xdg, const Options& options);
  ~AppliIa();
  AppliIa(const AppliIa&) = delete;
  AppliIa& operator=(const AppliIa&) = delete;

  bool prete() const { return pret_; }
  // Lets the answers split on "signal" go on.
  void signaler() const;
  // Waits until `evenement` has been recorded; false after 30 s without it.
  bool attendre_evenement(const std::string& evenement) const;
  std::vector<std::string> journal() const { return lignes_de(journal_); }
  std::vector<std::string> evenements() const { return lignes_de(evenements_); }

 private:
  pid_t pid_ = -1;
  bool pret_ = false;
  std::string journal_, evenements_;
};

// A token of the form the desktop application issues.
std::string jeton_valable();
