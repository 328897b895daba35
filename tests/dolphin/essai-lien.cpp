// Lien against the stand-in application: places and their checks, request lines, actions and
// their queue, badge batches, replies and pushes, framing, loss of the connection.
// The 5 s and 60 s timers are driven from the test; the 100 ms and 1 s ones are waited for.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <memory>

#include "bac.hpp"
#include "lien.hpp"
#include "lignes.hpp"

namespace {

QJsonObject objet(const QByteArray& ligne) {
  return QJsonDocument::fromJson(ligne).object();
}

// The peak resident size of this process, in bytes.
qint64 picResident() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return qint64(usage.ru_maxrss) * 1024;
}

// AddressSanitizer keeps freed memory aside for a while, so the peak grows with every allocation.
#ifdef __SANITIZE_ADDRESS__
constexpr bool sousAsan = true;
#else
constexpr bool sousAsan = false;
#endif

}  // namespace

class EssaiLien : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Bac> bac;
  std::unique_ptr<AppliFinder> appli;
  // A link connected to the stand-in, which gives the roots ["/coffre"] and generation 1; the
  // refresh that follows the connection is over.
  std::unique_ptr<Lien> lienConnecte();

  // The next "pastilles" request on the stand-in: its id and its paths.
  std::pair<qint64, QStringList> requetePastilles();
  void repondrePastilles(qint64 id, const QByteArray& mots);

 private Q_SLOTS:
  void init();
  void cleanup();
  void lignesDeRequete();
  void placesVerifiees_data();

  // The checks come before any attempt and before any read of racines.json.
  void placesVerifiees();

  // The peer check comes before any byte: the stand-in listens under another user id on a
  // socket file of our own.
  void pairSousUnAutreCompte();

  // An attempt that is still in progress and fails later, with no disconnected signal, still
  // brings the next attempt after 5 s.
  void tentativeQuiEchoueEnSuite();

  // Actions chosen while the application is away wait, start it, and follow the "etat" line of
  // the next connection with their older ids.
  void gestesEnAttenteApresEtat();
  void gestesOubliesApres60s();
  void lanceur_data();

  // racines.json is read whole up to its limit, for the roots and for the launcher alike.
  void lanceur();
  void racinesEtPorte();
  void fichierDesRacines_data();

  // What a new read of racines.json does to roots already known.
  void fichierDesRacines();

  // What pastille answers and keeps, without a connection.
  void pastilleSansConnexion();

  // 600 paths leave as 256, 256 and 88, in order, with consecutive ids.
  void lotsDe256();

  // Only changes are signalled, and a first "?" is no change.
  void motsSuccessifs();
  void appariementDesMots();

  // A new generation asks again for every path seen, once however many come within 1 s.
  void nouvelleGeneration();
  void decoupageDesLignes();
  void lignesEntieresALaLimite();
  void rafaleDePoussees_data();

  // 8 MB of pushes at once: each call of the reading handler takes a bounded share, and every
  // line is handed on, in order.
  void rafaleDePoussees();
  // The loss forgets what the application said, reads the roots again and retries in 5 s; the
  // next connection asks again for every path seen.
  void perteDeLaConnexion();
  void destructionSansCoupure();
};

std::unique_ptr<Lien> EssaiLien::lienConnecte() {
  bac->ecrireRacinesEtLanceur(R"(["/coffre"])");
  if (!appli->demarrer(bac->prise())) return nullptr;
  appli->commande(R"(auto etat {"racines":["/coffre"],"gen":1,"pret":true})");
  auto lien = std::make_unique<Lien>();
  if (appli->prochain() != "connexion 1" || appli->ligne() != R"({"id":1,"q":"etat","v":1})")
    return nullptr;
  if (!QTest::qWaitFor([&] { return lien->gen == 1 && !lien->minuterieRafraichir.isActive(); },
                       delaiLarge))
    return nullptr;
  return lien;
}

std::pair<qint64, QStringList> EssaiLien::requetePastilles() {
  QJsonObject requete = objet(appli->ligne());
  if (requete.value("q") != "pastilles") return {0, {}};
  QStringList chemins;
  for (const QJsonValue& chemin : requete.value("chemins").toArray()) chemins << chemin.toString();
  return {requete.value("id").toInteger(), chemins};
}

void EssaiLien::repondrePastilles(qint64 id, const QByteArray& mots) {
  appli->commande("envoie 1 {\"id\":" + QByteArray::number(id) + ",\"r\":{\"pastilles\":" + mots +
                  "}}");
}

void EssaiLien::init() {
  bac = std::make_unique<Bac>();
  appli = std::make_unique<AppliFinder>();
}

void EssaiLien::cleanup() {
  appli.reset();
  bac.reset();
}

void EssaiLien::lignesDeRequete() {
  QCOMPARE(ligneDeRequete(1, "etat", {}), R"({"id":1,"q":"etat","v":1})"
                                          "\n");
  QCOMPARE(ligneDeRequete(9007199254740993, "envoyer", {"/a \"b\"\\", "/é\t"}),
           R"({"chemins":["/a \"b\"\\","/é\t"],"id":9007199254740993,"q":"envoyer","v":1})"
           "\n");
}

void EssaiLien::placesVerifiees_data() {
  QTest::addColumn<QString>("cas");
  QTest::addColumn<bool>("accepte");
  QTest::newRow("dossier 700") << "700" << true;
  QTest::newRow("dossier 750") << "750" << false;
  QTest::newRow("dossier 701") << "701" << false;
  QTest::newRow("dossier en lien symbolique") << "lien" << false;
  QTest::newRow("prise d'un autre compte") << "autre" << false;
  QTest::newRow("pas de prise") << "absente" << false;
}

void EssaiLien::placesVerifiees() {
  QFETCH(QString, cas);
  QFETCH(bool, accepte);
  if (cas == "autre" && ::getuid() != 0) QSKIP("changer le propriétaire de la prise demande root");
  if (cas == "750" || cas == "701")
    ::chmod(QFile::encodeName(bac->gestionnaire()).constData(), cas.toUInt(nullptr, 8));
  if (cas == "lien") {
    QDir().rename(bac->gestionnaire(), bac->gestionnaire() + ".vrai");
    QFile::link(bac->gestionnaire() + ".vrai", bac->gestionnaire());
  }
  bac->ecrireRacines(R"({"racines":["/coffre"]})");
  if (cas != "absente") QVERIFY(appli->demarrer(bac->prise()));
  if (cas == "autre")
    QCOMPARE(::lchown(QFile::encodeName(bac->prise()).constData(), 65534, 65534), 0);

  Lien lien;
  if (accepte) {
    QCOMPARE(appli->prochain(), "connexion 1");
    QCOMPARE(appli->ligne(), R"({"id":1,"q":"etat","v":1})");
    QVERIFY(lien.porte("/coffre/a"));
    return;
  }
  QCOMPARE(lien.connexion.state(), QLocalSocket::UnconnectedState);
  QVERIFY(lien.minuterieConnexion.isActive());
  QCOMPARE(lien.minuterieConnexion.interval(), 5000);
  QCOMPARE(lien.porte("/coffre/a"), cas == "autre" || cas == "absente");
}

void EssaiLien::pairSousUnAutreCompte() {
  if (::getuid() != 0) QSKIP("faire tourner l'application sous un autre compte demande root");
  QVERIFY(appli->demarrer(bac->prise(), 65534));
  Lien lien;
  QSignalSpy coupee(&lien, &Lien::coupee);
  QCOMPARE(appli->prochain(), "connexion 1");
  QCOMPARE(appli->prochain(), "fin 1");
  QTRY_COMPARE_WITH_TIMEOUT(coupee.count(), 1, delaiLarge);
  QCOMPARE(lien.compteur, 0);
  QVERIFY(lien.minuterieConnexion.isActive());
  QCOMPARE(lien.minuterieConnexion.interval(), 5000);
}

void EssaiLien::tentativeQuiEchoueEnSuite() {
  // A listener whose queue of one is already taken: the link's attempt stays in progress.
  sockaddr_un adresse{};
  adresse.sun_family = AF_UNIX;
  const QByteArray chemin = QFile::encodeName(bac->prise());
  QVERIFY(size_t(chemin.size()) < sizeof adresse.sun_path);
  std::memcpy(adresse.sun_path, chemin.constData(), size_t(chemin.size()) + 1);
  const int ecoute = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int premier = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  QVERIFY(ecoute >= 0 && premier >= 0);
  QCOMPARE(::bind(ecoute, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
  QCOMPARE(::listen(ecoute, 0), 0);
  QCOMPARE(::connect(premier, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);

  Lien lien;
  QCOMPARE(lien.connexion.state(), QLocalSocket::ConnectingState);
  QVERIFY(!lien.minuterieConnexion.isActive());
  QSignalSpy coupee(&lien, &Lien::coupee);
  ::close(ecoute);
  ::close(premier);
  ::unlink(chemin.constData());
  QTRY_COMPARE_WITH_TIMEOUT(lien.connexion.state(), QLocalSocket::UnconnectedState, delaiLarge);
  QVERIFY(lien.minuterieConnexion.isActive());
  QCOMPARE(lien.minuterieConnexion.interval(), 5000);
  QCOMPARE(coupee.count(), 0);
}

void EssaiLien::gestesEnAttenteApresEtat() {
  bac->ecrireRacinesEtLanceur(R"(["/coffre"])");
  Lien lien;
  lien.geste("envoyer", {"/coffre/a", "/ailleurs/b"});
  lien.geste("copier-lien", {"/coffre/c"});
  QCOMPARE(lien.gestesEnAttente.size(), 2);
  QVERIFY(lien.minuterieOubli.isActive());
  QVERIFY(lien.minuterieConnexion.isActive());
  QCOMPARE(lien.minuterieConnexion.interval(), 1000);
  QTRY_COMPARE_WITH_TIMEOUT(bac->departs(), 2, delaiLarge);

  QVERIFY(appli->demarrer(bac->prise()));
  QCOMPARE(appli->prochain(), "connexion 1");
  QCOMPARE(appli->ligne(), R"({"id":3,"q":"etat","v":1})");
  QCOMPARE(appli->ligne(), R"({"chemins":["/coffre/a","/ailleurs/b"],"id":1,"q":"envoyer","v":1})");
  QCOMPARE(appli->ligne(), R"({"chemins":["/coffre/c"],"id":2,"q":"copier-lien","v":1})");
  QVERIFY(lien.gestesEnAttente.isEmpty());
  QVERIFY(!lien.minuterieOubli.isActive());

  lien.geste("envoyer", {"/coffre/d"});
  QCOMPARE(appli->ligne(), R"({"chemins":["/coffre/d"],"id":4,"q":"envoyer","v":1})");
  QVERIFY(lien.gestesEnAttente.isEmpty());
  QCOMPARE(bac->departs(), 2);
}

void EssaiLien::gestesOubliesApres60s() {
  bac->ecrireRacinesEtLanceur(R"(["/coffre"])");
  Lien lien;
  lien.geste("envoyer", {"/coffre/a"});
  lien.oublierGestes();
  QVERIFY(lien.gestesEnAttente.isEmpty());
  QVERIFY(appli->demarrer(bac->prise()));
  lien.connecter();
  QCOMPARE(appli->prochain(), "connexion 1");
  QCOMPARE(appli->ligne(), R"({"id":2,"q":"etat","v":1})");
  QCOMPARE(appli->prochain(500), QByteArray());
}

void EssaiLien::lanceur_data() {
  QTest::addColumn<QByteArray>("lanceur");
  QTest::addColumn<int>("remplissage");
  QTest::addColumn<bool>("parUnLien");
  QTest::addColumn<int>("departs");
  QTest::newRow("absolu") << QByteArray("LANCEUR") << 0 << false << 1;
  QTest::newRow("relatif") << QByteArray("bin/app") << 0 << false << 0;
  QTest::newRow("fichier de 262144 octets") << QByteArray("LANCEUR") << 262144 << false << 1;
  QTest::newRow("fichier de 262145 octets") << QByteArray("LANCEUR") << 262145 << false << 0;
  // Unlike the roots, the launcher is read through a symbolic link.
  QTest::newRow("racines.json en lien symbolique") << QByteArray("LANCEUR") << 0 << true << 1;
}

void EssaiLien::lanceur() {
  QFETCH(QByteArray, lanceur);
  QFETCH(int, remplissage);
  QFETCH(bool, parUnLien);
  QFETCH(int, departs);
  lanceur.replace("LANCEUR", bac->lanceur().toUtf8());
  QByteArray contenu = R"({"racines":["/coffre"],"lanceur":")" + lanceur + "\"}";
  if (remplissage > 0) contenu.append(QByteArray(remplissage - contenu.size(), ' '));
  bac->ecrireRacines(contenu);
  const QString fichier = bac->gestionnaire() + "/racines.json";
  if (parUnLien) {
    QVERIFY(QFile::rename(fichier, fichier + ".cible"));
    QVERIFY(QFile::link(fichier + ".cible", fichier));
  }
  Lien lien;
  QCOMPARE(lien.porte("/coffre/a"), remplissage <= 262144 && !parUnLien);
  lien.geste("envoyer", {"/coffre/a"});
  if (departs > 0) QTRY_COMPARE_WITH_TIMEOUT(bac->departs(), departs, delaiLarge);
  QTest::qWait(200);
  QCOMPARE(bac->departs(), departs);
}

void EssaiLien::fichierDesRacines_data() {
  QTest::addColumn<QByteArray>("contenu");
  QTest::addColumn<QStringList>("racines");
  const QStringList avant{"/avant"};
  QTest::newRow("autres racines") << QByteArray(R"({"racines":["/neuve","/"]})")
                                  << QStringList{"/neuve"};
  QTest::newRow("pas du JSON") << QByteArray("racines") << QStringList{};
  QTest::newRow("un tableau") << QByteArray(R"(["/neuve"])") << QStringList{};
  QTest::newRow("sans racines") << QByteArray(R"({"lanceur":"/bin/true"})") << QStringList{};
  QTest::newRow("racines pas un tableau") << QByteArray(R"({"racines":"/neuve"})") << QStringList{};
  QTest::newRow("absent") << QByteArray("ABSENT") << avant;
  QTest::newRow("lien symbolique") << QByteArray("LIEN") << avant;
  QTest::newRow("262145 octets") << QByteArray(R"({"racines":["/neuve"]})").leftJustified(262145)
                                 << avant;
}

void EssaiLien::fichierDesRacines() {
  QFETCH(QByteArray, contenu);
  QFETCH(QStringList, racines);
  bac->ecrireRacines(R"({"racines":["/avant"]})");
  Lien lien;
  QCOMPARE(lien.racines, QStringList{"/avant"});
  const QString fichier = bac->gestionnaire() + "/racines.json";
  if (contenu == "ABSENT" || contenu == "LIEN") QFile::remove(fichier);
  if (contenu == "LIEN") {
    QFile autre(bac->gestionnaire() + "/autre.json");
    QVERIFY(autre.open(QIODevice::WriteOnly));
    autre.write(R"({"racines":["/neuve"]})");
    autre.close();
    QVERIFY(QFile::link(autre.fileName(), fichier));
  } else if (contenu != "ABSENT") {
    bac->ecrireRacines(contenu);
  }
  lien.relireRacinesDuDisque();
  QCOMPARE(lien.racines, racines);
}

void EssaiLien::racinesEtPorte() {
  Bac sansDossier(-1);
  Lien lien;
  lien.poserRacines(QJsonArray{"/", "relatif/x", 42, "/home/u/Coffre", "", "/home/u/Coffre"});
  QCOMPARE(lien.racines, QList<QString>({"/home/u/Coffre", "/home/u/Coffre"}));
  QVERIFY(lien.porte("/home/u/Coffre"));
  QVERIFY(lien.porte("/home/u/Coffre/a"));
  QVERIFY(!lien.porte("/home/u/Coffre2"));
  QVERIFY(!lien.porte("/home/u/coffre/a"));
  lien.poserRacines(QJsonArray{"/home/u/Coffre/"});
  QVERIFY(lien.porte("/home/u/Coffre/"));
  QVERIFY(!lien.porte("/home/u/Coffre/a"));
  lien.poserRacines({});
  QVERIFY(!lien.porte("/home/u/Coffre"));
}

void EssaiLien::pastilleSansConnexion() {
  bac->ecrireRacines(R"({"racines":["/coffre"]})");
  Lien lien;
  bool enAttente = true;
  QCOMPARE(lien.pastille("/ailleurs/a", enAttente), QString());
  QVERIFY(!enAttente);
  const QString long4096 = "/coffre/" + QString(4088, 'x');
  QCOMPARE(lien.pastille(long4096 + "y", enAttente), QString());
  QVERIFY(!enAttente);
  QVERIFY(lien.vus.isEmpty());
  lien.pastille(long4096, enAttente);
  QVERIFY(enAttente);
  QVERIFY(lien.prochainLot.isEmpty());

  // With the long path, 19999 seen: a cached word is answered as it is, "?" included.
  for (int i = 1; i < 19999; ++i) lien.pastille("/coffre/" + QString::number(i), enAttente);
  lien.cache.insert("/coffre/1", "?");
  QCOMPARE(lien.pastille("/coffre/1", enAttente), "?");
  QVERIFY(!enAttente);
  lien.pastille("/coffre/neuf", enAttente);
  QCOMPARE(lien.vus.size(), 20000);
  QCOMPARE(lien.pastille("/coffre/1", enAttente), QString());
  QVERIFY(enAttente);
  QCOMPARE(lien.vus, QSet<QString>{"/coffre/1"});
  QVERIFY(lien.cache.isEmpty());
}

void EssaiLien::lotsDe256() {
  auto lien = lienConnecte();
  QVERIFY(lien);
  QStringList demandes;
  bool enAttente = false;
  for (int i = 0; i < 600; ++i) {
    demandes << "/coffre/f" + QString::number(i);
    QCOMPARE(lien->pastille(demandes.last(), enAttente), QString());
    QVERIFY(enAttente);
  }
  lien->pastille("/coffre/f0", enAttente);
  QCOMPARE(lien->prochainLot.size(), 600);

  QStringList partis;
  QList<qint64> ids;
  for (qsizetype attendu : {256, 256, 88}) {
    auto [id, chemins] = requetePastilles();
    QCOMPARE(chemins.size(), attendu);
    partis << chemins;
    ids << id;
  }
  QCOMPARE(partis, demandes);
  QCOMPARE(ids, QList<qint64>({2, 3, 4}));
  QCOMPARE(lien->enCours.size(), 3);
  lien->pastille("/coffre/f0", enAttente);  // asked again before its reply
  QCOMPARE(lien->prochainLot, QList<QString>{"/coffre/f0"});
}

void EssaiLien::motsSuccessifs() {
  auto lien = lienConnecte();
  QVERIFY(lien);
  QSignalSpy changees(lien.get(), &Lien::pastilleChangee);
  bool enAttente = false;
  lien->pastille("/coffre/a", enAttente);
  auto [id, chemins] = requetePastilles();
  for (const char* mot : {"?", "vert", "vert", "?", ""}) {
    repondrePastilles(id, QJsonDocument(QJsonArray{mot}).toJson(QJsonDocument::Compact));
    QTRY_VERIFY_WITH_TIMEOUT(lien->enCours.isEmpty(), delaiLarge);
    QCOMPARE(lien->pastille("/coffre/a", enAttente), QString(mot));
    lien->rafraichirTout();
    id = requetePastilles().first;
  }
  QCOMPARE(static_cast<QList<QList<QVariant>>>(changees),
           (QList<QList<QVariant>>{{"/coffre/a", "vert"}, {"/coffre/a", "?"}, {"/coffre/a", ""}}));
}

void EssaiLien::appariementDesMots() {
  auto lien = lienConnecte();
  QVERIFY(lien);
  bool enAttente = false;
  for (const char* chemin : {"/coffre/a", "/coffre/b", "/coffre/c", "/coffre/d", "/coffre/e"})
    lien->pastille(chemin, enAttente);
  auto [id, chemins] = requetePastilles();
  repondrePastilles(id, R"(["un",7,null])");
  QTRY_VERIFY_WITH_TIMEOUT(lien->enCours.isEmpty(), delaiLarge);
  QCOMPARE(lien->cache,
           (QHash<QString, QString>{{"/coffre/a", "un"}, {"/coffre/b", ""}, {"/coffre/c", ""}}));

  lien->pastille("/coffre/d", enAttente);
  QCOMPARE(requetePastilles().second, QStringList{"/coffre/d"});
  repondrePastilles(id + 1, R"(["deux","trop"])");
  QTRY_VERIFY_WITH_TIMEOUT(lien->cache.contains("/coffre/d"), delaiLarge);
  QCOMPARE(lien->cache.size(), 4);

  // An "r" that is no object still closes its request.
  lien->pastille("/coffre/e", enAttente);
  qint64 dernier = requetePastilles().first;
  appli->commande("envoie 1 {\"id\":" + QByteArray::number(dernier) + ",\"r\":[\"x\"]}");
  QTRY_VERIFY_WITH_TIMEOUT(lien->enCours.isEmpty(), delaiLarge);
  QVERIFY(!lien->cache.contains("/coffre/e"));
}

void EssaiLien::nouvelleGeneration() {
  auto lien = lienConnecte();
  QVERIFY(lien);
  bool enAttente = false;
  lien->pastille("/coffre/a", enAttente);
  lien->pastille("/coffre/b", enAttente);
  auto [id, chemins] = requetePastilles();
  repondrePastilles(id, R"(["x","y"])");
  QTRY_COMPARE_WITH_TIMEOUT(lien->cache.size(), 2, delaiLarge);

  appli->commande(R"(envoie 1 {"gen":1,"racines":["/coffre","/autre"]})");
  QTRY_VERIFY_WITH_TIMEOUT(lien->porte("/autre/z"), delaiLarge);
  QVERIFY(!lien->minuterieRafraichir.isActive());
  appli->commande(R"(envoie 1 {"racines":["/rien"]})");
  appli->commande(R"(envoie 1 {"id":999,"r":{"racines":["/coffre"]}})");
  QTRY_COMPARE_WITH_TIMEOUT(lien->gen, 0, delaiLarge);
  QVERIFY(!lien->porte("/autre/z"));
  QVERIFY(!lien->minuterieRafraichir.isActive());

  appli->commande(R"(envoie 1 {"gen":2})");
  appli->commande(R"(envoie 1 {"gen":3,"id":4})");
  auto [idRafraichi, demandes] = requetePastilles();
  QCOMPARE(QSet<QString>(demandes.begin(), demandes.end()),
           (QSet<QString>{"/coffre/a", "/coffre/b"}));
  QCOMPARE(lien->gen, 3);
  QCOMPARE(lien->cache.size(), 2);
  QVERIFY(!lien->minuterieRafraichir.isActive());
  QCOMPARE(lien->enCours.keys(), QList<qint64>{idRafraichi});
}

void EssaiLien::decoupageDesLignes() {
  auto lien = lienConnecte();
  QVERIFY(lien);
  appli->commande("brut 1 " + QByteArray(R"({"gen":)").toHex());
  QTRY_COMPARE_WITH_TIMEOUT(lien->tampon.size(), 7, delaiLarge);
  appli->commande("brut 1 " +
                  QByteArray("5}\n\n{\"gen\":\xff}\n{\"gen\":6,\"racines\":[\"/d\"]}\n").toHex());
  QTRY_VERIFY_WITH_TIMEOUT(lien->porte("/d/x"), delaiLarge);
  QCOMPARE(lien->gen, 6);

  // Only a partial line is bounded.
  QSignalSpy coupee(lien.get(), &Lien::coupee);
  appli->commande("brut 1 " + QByteArray(524288, 'b').toHex());
  QTRY_COMPARE_WITH_TIMEOUT(lien->tampon.size(), 524288, delaiLarge);
  QVERIFY(lien->connecte());
  appli->commande("brut 1 62");
  QCOMPARE(appli->prochain(), "fin 1");
  QTRY_COMPARE_WITH_TIMEOUT(coupee.count(), 1, delaiLarge);
  QVERIFY(lien->tampon.isEmpty());
}

void EssaiLien::lignesEntieresALaLimite() {
  auto lien = lienConnecte();
  QVERIFY(lien);
  QSignalSpy coupee(lien.get(), &Lien::coupee);
  appli->commande("rafale 1 7 1 524288");
  QTRY_COMPARE_WITH_TIMEOUT(lien->gen, 7, delaiLarge);
  QVERIFY(lien->connecte());

  // Whole in the socket or not, a line over the limit ends the connection; the lines before it
  // are handed on.
  appli->commande("rafale 1 8 1 100");
  appli->commande("rafale 1 9 1 524289");
  QCOMPARE(appli->prochain(), "fin 1");
  QTRY_COMPARE_WITH_TIMEOUT(coupee.count(), 1, delaiLarge);
  QCOMPARE(lien->gen, 8);
}

void EssaiLien::rafaleDePoussees_data() {
  QTest::addColumn<int>("taille");
  QTest::addColumn<bool>("toutDansQt");
  QTest::newRow("lignes courtes") << 100 << false;
  // Longer than one read: a call completes one line at most, so each line's generation shows.
  QTest::newRow("lignes plus longues qu'une lecture") << 100000 << false;
  // Bytes that Qt already holds bring no readyRead: the link must come back for them itself.
  QTest::newRow("toute la rafale dans le tampon de Qt") << 100 << true;
}

void EssaiLien::rafaleDePoussees() {
  QFETCH(int, taille);
  QFETCH(bool, toutDansQt);
  auto lien = lienConnecte();
  QVERIFY(lien);
  if (toutDansQt) lien->connexion.setReadBufferSize(0);
  // The generation after each call of the handler, whether readyRead or the next turn brought it.
  QList<qint64> gens{lien->gen};
  auto apresLecture = [&] { gens << lien->gen; };
  connect(&lien->connexion, &QLocalSocket::readyRead, lien.get(), apresLecture);
  connect(&lien->minuterieLecture, &QTimer::timeout, lien.get(), apresLecture);
  const qint64 pic = picResident();
  const int n = 8000000 / taille;
  appli->commande("rafale 1 2 " + QByteArray::number(n) + " " + QByteArray::number(taille));
  QTRY_COMPARE_WITH_TIMEOUT(lien->gen, n + 1, delaiLarge);

  // One call takes at most one read and ends the line it found waiting.
  for (qsizetype i = 1; i < gens.size(); ++i) {
    const qint64 lignes = gens[i] - gens[i - 1];
    QVERIFY2(lignes >= 0 && lignes * (taille + 1) <= lectureMax + taille,
             qPrintable(QString::number(lignes) + " lignes en un appel"));
  }
  QVERIFY(lien->connecte());
  // What the application sends beyond one read waits in the socket, not in our memory.
  if (!toutDansQt && !sousAsan) QCOMPARE_LT(picResident() - pic, 4 << 20);
}

void EssaiLien::perteDeLaConnexion() {
  auto lien = lienConnecte();
  QVERIFY(lien);
  bool enAttente = false;
  lien->pastille("/coffre/a", enAttente);
  auto [id, chemins] = requetePastilles();
  repondrePastilles(id, R"(["x"])");
  QTRY_COMPARE_WITH_TIMEOUT(lien->cache.size(), 1, delaiLarge);
  lien->pastille("/coffre/b", enAttente);
  requetePastilles();
  appli->commande(R"(envoie 1 {"gen":1,"racines":["/ailleurs"]})");
  QTRY_VERIFY_WITH_TIMEOUT(!lien->porte("/coffre/a"), delaiLarge);

  QSignalSpy coupee(lien.get(), &Lien::coupee);
  appli->commande("ferme 1");
  QTRY_COMPARE_WITH_TIMEOUT(coupee.count(), 1, delaiLarge);
  QVERIFY(lien->porte("/coffre/a"));
  QVERIFY(lien->cache.isEmpty());
  QVERIFY(lien->enCours.isEmpty());
  QCOMPARE(lien->vus.size(), 2);
  QCOMPARE(lien->gen, 1);
  QCOMPARE(lien->minuterieConnexion.interval(), 5000);
  QVERIFY(lien->minuterieConnexion.isActive());

  lien->connecter();
  QCOMPARE(appli->prochain(), "connexion 2");
  QCOMPARE(appli->ligne(), R"({"id":4,"q":"etat","v":1})");
  auto [idRafraichi, demandes] = requetePastilles();
  QCOMPARE(QSet<QString>(demandes.begin(), demandes.end()),
           (QSet<QString>{"/coffre/a", "/coffre/b"}));
  QCOMPARE(coupee.count(), 1);
}

void EssaiLien::destructionSansCoupure() {
  auto lien = lienConnecte();
  QVERIFY(lien);
  QSignalSpy coupee(lien.get(), &Lien::coupee);
  lien.reset();
  QCOMPARE(appli->prochain(), "fin 1");
  QCOMPARE(coupee.count(), 0);
}

QTEST_GUILESS_MAIN(EssaiLien)
#include "essai-lien.moc"
