/*
 * Bac points XDG_DATA_HOME at its own directory `dir_` for its lifetime, can create a
 * "gestionnaire" directory there with given permissions, writes racines.json into it, and reads a
 * "departs" file whose lines are space-separated numbers. AppliFinder drives a child program over
 * a line protocol. It waits for "pret" on start, sends commands with commande, and reads replies
 * under deadlines. arreter sends "quitte" and kills the child if it does not exit.
 */
#include "bac.hpp"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTest>

Bac::Bac(int mode) {
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path()));
  // A negative mode leaves the gestionnaire directory uncreated. Otherwise chmod sets the exact
  // mode after mkpath, whatever the umask.
  if (mode < 0) return;
  QDir().mkpath(gestionnaire());
  ::chmod(QFile::encodeName(gestionnaire()).constData(), static_cast<mode_t>(mode));
}

Bac::~Bac() {
  // The variable is removed, not set back to any earlier value.
  qunsetenv("XDG_DATA_HOME");
}

QString Bac::gestionnaire() const {
  return dir_.path() + "/rodor.pelkor.bureau/gestionnaire";
}

void Bac::ecrireRacines(const QByteArray& contenu) const {
  QFile fichier(gestionnaire() + "/racines.json");
  fichier.open(QIODevice::WriteOnly | QIODevice::Truncate);
  fichier.write(contenu);
}

void Bac::ecrireRacinesEtLanceur(const QByteArray& racines) const {
  // `racines` goes in as raw JSON: "[]" gives {"racines":[],"lanceur":"…"}.
  ecrireRacines(R"({"racines":)" + racines + R"(,"lanceur":")" + lanceur().toUtf8() + "\"}");
}

namespace {

QList<QByteArray> lignesDe(const QString& chemin) {
  QFile fichier(chemin);
  if (!fichier.open(QIODevice::ReadOnly)) return {};
  // "3 4\n5 6\n" splits into "3 4", "5 6" and an empty last part. A missing file gives no lines,
  // so departs() is 0.
  QList<QByteArray> lignes = fichier.readAll().split('\n');
  lignes.removeLast();  // what follows the last newline
  return lignes;
}

}  // namespace

int Bac::departs() const {
  return static_cast<int>(lignesDe(dir_.path() + "/departs").size());
}

QList<int> Bac::descripteursDuDernierDepart() const {
  const QList<QByteArray> lignes = lignesDe(dir_.path() + "/departs");
  QList<int> descripteurs;
  if (!lignes.isEmpty())
    for (const QByteArray& nombre : lignes.last().split(' ')) descripteurs << nombre.toInt();
  return descripteurs;
}

AppliFinder::~AppliFinder() {
  arreter();
}

bool AppliFinder::demarrer(const QString& prise, std::optional<int> uid) {
  QStringList arguments{prise};
  if (uid) arguments << "--uid" << QString::number(*uid);
  processus_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  processus_.start(APPLI_FINDER, arguments);
  return prochain() == "pret";
}

void AppliFinder::commande(const QByteArray& ligne) {
  processus_.write(ligne + '\n');
}

QByteArray AppliFinder::prochain(int delai) {
  QDeadlineTimer fin(delai);
  // Polls every 2 ms while processing events, and stops once a whole line is ready, the deadline
  // passes or the child has exited.
  while (!processus_.canReadLine() && !fin.hasExpired() &&
         processus_.state() != QProcess::NotRunning)
    QTest::qWait(2);
  if (!processus_.canReadLine()) return {};
  // Drops the newline. An empty result also means no line arrived in time.
  return processus_.readLine().chopped(1);
}

bool AppliFinder::attendre(const QByteArray& evenement, int delai) {
  QDeadlineTimer fin(delai);
  // Lines other than `evenement` are consumed and lost. All reads share one deadline.
  for (QByteArray vu = prochain(delai); !vu.isEmpty(); vu = prochain(int(fin.remainingTime())))
    if (vu == evenement) return true;
  return false;
}

QByteArray AppliFinder::ligne(int delai) {
  const QByteArray evenement = prochain(delai);
  if (!evenement.startsWith("ligne ")) return {};
  // "ligne 3 abc": the space after index 6 is at 7, giving "abc".
  return evenement.mid(evenement.indexOf(' ', 6) + 1);
}

void AppliFinder::arreter() {
  if (processus_.state() == QProcess::NotRunning) return;
  commande("quitte");
  // The child gets delaiLarge to quit by itself. The last wait reaps it after a kill.
  if (!processus_.waitForFinished(delaiLarge)) processus_.kill();
  processus_.waitForFinished();
}
