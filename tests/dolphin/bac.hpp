// What the Dolphin tests share: a sandbox standing for the user's data directory, and the driver
// of the stand-in desktop application on finder.sock.
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <optional>

// Generous: the suite runs in parallel and under sanitizers.
constexpr int delaiLarge = 20000;

// A temporary XDG_DATA_HOME holding the hand-over directory, set for this process.
class Bac {
 public:
  // Creates the hand-over directory with the given mode (none when mode is negative).
  explicit Bac(int mode = 0700);
  ~Bac();
  QString gestionnaire() const;
  QString prise() const { return gestionnaire() + "/finder.sock"; }
  void ecrireRacines(const QByteArray& contenu) const;
  // A program that records each start (tests/commun/lanceur-espion); its path goes into
  // racines.json as "lanceur".
  QString lanceur() const { return LANCEUR_ESPION; }
  // racines.json with these roots (a JSON array) and that launcher.
  void ecrireRacinesEtLanceur(const QByteArray& racines) const;
  // The starts recorded so far, and the descriptors of the latest one.
  int departs() const;
  QList<int> descripteursDuDernierDepart() const;

 private:
  QTemporaryDir dir_;
};

// The stand-in application, run as a child process and driven line by line.
class AppliFinder {
 public:
  AppliFinder() = default;
  ~AppliFinder();
  AppliFinder(const AppliFinder&) = delete;
  AppliFinder& operator=(const AppliFinder&) = delete;

  // Starts listening on the socket; true once it is ready.
  bool demarrer(const QString& prise, std::optional<int> uid = std::nullopt);
  void commande(const QByteArray& ligne);
  // The next event, waited for while the event loop runs; empty when none came in time.
  QByteArray prochain(int delai = delaiLarge);
  // Passes over the events before the given one; false when it did not come in time.
  bool attendre(const QByteArray& evenement, int delai = delaiLarge);
  // The text of the next event, which must be "ligne K <text>"; empty otherwise.
  QByteArray ligne(int delai = delaiLarge);
  void arreter();

 private:
  QProcess processus_;
};
