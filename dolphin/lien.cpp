#include "lien.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QScopeGuard>
#include <QStandardPaths>
#include <optional>

#include "lignes.hpp"

namespace {

// Names the service these plug-ins belong to, for whoever inspects the file.
[[gnu::used]] const char service[] = "pelkor-service=rodor.pelkor.bureau";

constexpr qint64 tailleMaxRacines = 262144;
constexpr qsizetype cheminMax = 4096;
constexpr qsizetype vusMax = 20000;
constexpr qsizetype parLot = 256;
constexpr int attenteReconnexion = 5000;
constexpr int attenteApresLancement = 1000;

const QString programmeParDefaut = QStringLiteral("/usr/bin/pelkor-bureau");

std::optional<struct stat> etatSansLien(const QString& chemin) {
  struct stat s {};
  if (::lstat(QFile::encodeName(chemin).constData(), &s) != 0) return std::nullopt;
  return s;
}

// Whether the read of racines.json follows a symbolic link at its name.
enum class Liens { Refuses, Suivis };

// The whole of racines.json when it is a regular file of at most the limit. One descriptor, opened
// without blocking (a FIFO there must not hold the file manager) and checked with fstat, so what is
// read is what was checked; the read is bounded too, for a file that grows meanwhile.
std::optional<QByteArray> contenuRacines(const QString& chemin, Liens liens) {
  const int options =
      O_RDONLY | O_NONBLOCK | O_CLOEXEC | (liens == Liens::Refuses ? O_NOFOLLOW : 0);
  const int fd = ::open(QFile::encodeName(chemin).constData(), options);
  if (fd < 0) return std::nullopt;
  const auto fermer = qScopeGuard([fd] { ::close(fd); });
  struct stat s {};
  if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode) || s.st_size > tailleMaxRacines)
    return std::nullopt;
  QByteArray contenu(tailleMaxRacines + 1, Qt::Uninitialized);
  qsizetype lus = 0;
  while (lus < contenu.size()) {
    const ssize_t n = ::read(fd, contenu.data() + lus, size_t(contenu.size() - lus));
    if (n == 0) break;
    if (n < 0 && errno != EINTR) return std::nullopt;
    if (n > 0) lus += n;
  }
  if (lus > tailleMaxRacines) return std::nullopt;
  contenu.truncate(lus);
  return contenu;
}

// Starts the program on its own, as a detached start does, but hands on no descriptor beyond 0 to
// 2: those that the file manager's libraries opened without close-on-exec are none of the
// application's business. The program runs as a grandchild in a session of its own; the child in
// between ends at once and is reaped here, so nothing is left to wait for.
void demarrerDetache(const QByteArray& programme) {
  char* const arguments[] = {const_cast<char*>(programme.constData()), nullptr};
  const int limite = int(::sysconf(_SC_OPEN_MAX));
  const pid_t intermediaire = ::fork();
  if (intermediaire == 0) {
    // From here on only calls that are safe in the child of a threaded process: hence _Fork,
    // which unlike fork runs none of the handlers that the file manager's libraries registered.
    ::setsid();
    if (::_Fork() == 0) {
      // The file manager may ignore SIGPIPE; the application starts with the default.
      struct sigaction defaut {};
      defaut.sa_handler = SIG_DFL;
      ::sigaction(SIGPIPE, &defaut, nullptr);
      if (::close_range(3, ~0U, 0) != 0)
        for (int fd = 3; fd < limite; ++fd) ::close(fd);
      ::execve(arguments[0], arguments, environ);
    }
    ::_exit(0);
  }
  if (intermediaire > 0)
    while (::waitpid(intermediaire, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

QByteArray ligneDeRequete(qint64 id, const QString& q, const QList<QString>& chemins) {
  QJsonObject requete{{"v", 1}, {"id", id}, {"q", q}};
  if (!chemins.isEmpty()) requete.insert("chemins", QJsonArray::fromStringList(chemins));
  return QJsonDocument(requete).toJson(QJsonDocument::Compact) + '\n';
}

Lien::Lien(QObject* parent) : QObject(parent) {
  connexion.setReadBufferSize(lectureMax);
  connect(&connexion, &QLocalSocket::connected, this, &Lien::surConnexion);
  connect(&connexion, &QLocalSocket::readyRead, this, &Lien::surLecture);
  connect(&connexion, &QLocalSocket::disconnected, this, &Lien::surCoupure);
  // An attempt still in progress after connecter can fail later without the disconnected signal:
  // the socket reports its error while still connecting, then falls back to unconnected. Without
  // this the link would wait for the next menu action.
  connect(&connexion, &QLocalSocket::stateChanged, this,
          [this](QLocalSocket::LocalSocketState etat) {
            if (etat == QLocalSocket::UnconnectedState && !minuterieConnexion.isActive())
              minuterieConnexion.start(attenteReconnexion);
          });
  minuterieConnexion.setSingleShot(true);
  connect(&minuterieConnexion, &QTimer::timeout, this, &Lien::connecter);
  minuterieLot.setSingleShot(true);
  minuterieLot.setInterval(100);
  connect(&minuterieLot, &QTimer::timeout, this, &Lien::partirLot);
  minuterieRafraichir.setSingleShot(true);
  minuterieRafraichir.setInterval(1000);
  connect(&minuterieRafraichir, &QTimer::timeout, this, &Lien::rafraichirTout);
  minuterieOubli.setSingleShot(true);
  minuterieOubli.setInterval(60000);
  connect(&minuterieOubli, &QTimer::timeout, this, &Lien::oublierGestes);
  minuterieLecture.setSingleShot(true);
  minuterieLecture.setInterval(0);
  connect(&minuterieLecture, &QTimer::timeout, this, &Lien::surLecture);
  relireRacinesDuDisque();
  connecter();
}

Lien::~Lien() {
  // Closing the socket below must not come back as a loss of the connection.
  disconnect(&connexion, nullptr, this, nullptr);
}

QString Lien::dossier() const {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/rodor.pelkor.bureau/gestionnaire");
}

bool Lien::dossierSur() const {
  auto s = etatSansLien(dossier());
  return s && S_ISDIR(s->st_mode) && s->st_uid == ::getuid() && (s->st_mode & 077) == 0;
}

bool Lien::connecte() const {
  return connexion.state() == QLocalSocket::ConnectedState;
}

void Lien::connecter() {
  if (connexion.state() != QLocalSocket::UnconnectedState) return;
  const QString prise = dossier() + QStringLiteral("/finder.sock");
  if (!dossierSur()) return minuterieConnexion.start(attenteReconnexion);
  auto s = etatSansLien(prise);
  if (!s || !S_ISSOCK(s->st_mode) || s->st_uid != ::getuid())
    return minuterieConnexion.start(attenteReconnexion);
  connexion.connectToServer(prise, QIODevice::ReadWrite);
  if (!connexion.waitForConnected(0) && connexion.state() == QLocalSocket::UnconnectedState)
    minuterieConnexion.start(attenteReconnexion);
}

bool Lien::pairDeCeCompte() const {
  struct ucred pair {};
  socklen_t taille = sizeof pair;
  if (::getsockopt(static_cast<int>(connexion.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &pair,
                   &taille) != 0)
    return false;
  return pair.uid == ::getuid();
}

void Lien::surConnexion() {
  if (!pairDeCeCompte()) return connexion.abort();
  envoyer(QStringLiteral("etat"), {});
  for (const QByteArray& ligne : std::as_const(gestesEnAttente)) connexion.write(ligne);
  gestesEnAttente.clear();
  minuterieOubli.stop();
  minuterieRafraichir.start();
}

void Lien::surLecture() {
  if (!couperLignes(tampon, connexion.read(lectureMax),
                    [this](const QByteArray& ligne) { recevoir(ligne); }))
    return connexion.abort();
  // Bytes that Qt already holds bring no new readyRead: they are taken up on the next turn.
  if (connexion.bytesAvailable() > 0) minuterieLecture.start();
}

void Lien::surCoupure() {
  tampon.clear();
  minuterieLecture.stop();
  enCours.clear();
  prochainLot.clear();
  dansLot.clear();
  cache.clear();
  relireRacinesDuDisque();
  emit coupee();
  minuterieConnexion.start(attenteReconnexion);
}

qint64 Lien::envoyer(const QString& q, const QList<QString>& chemins) {
  connexion.write(ligneDeRequete(++compteur, q, chemins));
  return compteur;
}

void Lien::geste(const QString& q, const QList<QString>& chemins) {
  if (connecte()) {
    envoyer(q, chemins);
    return;
  }
  gestesEnAttente.append(ligneDeRequete(++compteur, q, chemins));
  lancerApplication();
  minuterieOubli.start();
  minuterieConnexion.start(attenteApresLancement);
}

void Lien::oublierGestes() {
  gestesEnAttente.clear();
}

void Lien::lancerApplication() {
  QString programme = programmeParDefaut;
  if (dossierSur()) {
    // Unlike the roots, the launcher is read through a symbolic link, as the file may be one.
    if (auto contenu = contenuRacines(dossier() + QStringLiteral("/racines.json"), Liens::Suivis)) {
      QString lanceur = objetDe(*contenu).value("lanceur").toString();
      if (lanceur.startsWith('/')) programme = lanceur;
    }
  }
  if (QFileInfo(programme).isFile()) demarrerDetache(QFile::encodeName(programme));
}

void Lien::relireRacinesDuDisque() {
  if (!dossierSur()) return;
  auto contenu = contenuRacines(dossier() + QStringLiteral("/racines.json"), Liens::Refuses);
  if (!contenu) return;
  poserRacines(objetDe(*contenu).value("racines").toArray());
}

void Lien::poserRacines(const QJsonArray& valeurs) {
  racines.clear();
  for (const QJsonValue& valeur : valeurs) {
    QString racine = valeur.toString();
    if (racine.startsWith('/') && racine.size() > 1) racines.append(racine);
  }
}

bool Lien::porte(const QString& chemin) const {
  for (const QString& racine : racines) {
    if (chemin.startsWith(racine) &&
        (chemin.size() == racine.size() || chemin.at(racine.size()) == '/'))
      return true;
  }
  return false;
}

QString Lien::pastille(const QString& chemin, bool& enAttente) {
  enAttente = false;
  if (chemin.size() > cheminMax || !porte(chemin)) return {};
  if (vus.size() >= vusMax) {
    vus.clear();
    cache.clear();
  }
  vus.insert(chemin);
  if (auto trouve = cache.constFind(chemin); trouve != cache.cend()) return *trouve;
  enAttente = true;
  if (!connecte() || dansLot.contains(chemin)) return {};
  dansLot.insert(chemin);
  prochainLot.append(chemin);
  if (!minuterieLot.isActive()) minuterieLot.start();
  return {};
}

void Lien::partirLot() {
  if (!connecte()) return;
  for (qsizetype i = 0; i < prochainLot.size(); i += parLot) {
    QList<QString> morceau = prochainLot.mid(i, parLot);
    enCours.insert(envoyer(QStringLiteral("pastilles"), morceau), morceau);
  }
  prochainLot.clear();
  dansLot.clear();
}

void Lien::recevoir(const QByteArray& ligne) {
  const Message message = lireMessage(ligne);
  if (message.racines) poserRacines(*message.racines);
  if (message.genre == Message::Genre::Reponse) {
    if (message.racines) gen = message.gen;
    const QList<QString> chemins = enCours.take(message.id);
    for (qsizetype i = 0; i < chemins.size() && i < message.pastilles.size(); ++i) {
      const QString& chemin = chemins.at(i);
      const QString mot = message.pastilles.at(i).toString();
      auto ancien = cache.constFind(chemin);
      bool inchange = ancien != cache.cend() ? *ancien == mot : mot == QStringLiteral("?");
      cache.insert(chemin, mot);
      if (!inchange) emit pastilleChangee(chemin, mot);
    }
  } else if (message.genre == Message::Genre::Poussee && message.gen != gen) {
    gen = message.gen;
    if (!minuterieRafraichir.isActive()) minuterieRafraichir.start();
  }
}

void Lien::rafraichirTout() {
  for (const QString& chemin : std::as_const(vus)) {
    if (porte(chemin) && !dansLot.contains(chemin)) {
      dansLot.insert(chemin);
      prochainLot.append(chemin);
    }
  }
  partirLot();
}
