// The two built plug-in files, loaded with QPluginLoader as the file manager loads them, against
// the stand-in application. The menu's link is process-wide, so every test function runs in a
// process of its own (CTest starts one per function).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <KAbstractFileItemActionPlugin>
#include <KFileItem>
#include <KFileItemListProperties>
#include <KOverlayIconPlugin>
#include <KPluginFactory>
#include <QAction>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPluginLoader>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "bac.hpp"

using namespace std::chrono_literals;

namespace {

// Builds the selection the menu plug-in is shown from URL strings, in the order given; an empty
// list gives an empty selection.
KFileItemListProperties selection(const QStringList& adresses) {
  KFileItemList items;
  for (const QString& adresse : adresses) items.append(KFileItem(QUrl(adresse)));
  return KFileItemListProperties(items);
}

// Keeps the order of the actions, so each comparison checks which actions are offered and in which
// order.
QStringList textes(const QList<QAction*>& actions) {
  QStringList resultat;
  for (QAction* action : actions) resultat << action->text();
  return resultat;
}

// The exact texts the plug-in's actions carry; the tests find and compare actions by these
// strings, the second ending in a single ellipsis character.
const QString copier = QStringLiteral("Copier le lien de partage");
const QString envoyer = QStringLiteral("Envoyer avec Pelkor…");

}  // namespace

// Each test function gets a fresh sandbox and application driver from init; fenetre is the parent
// handed to every actions() call.
class EssaiGreffons : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Bac> bac;
  std::unique_ptr<AppliFinder> appli;
  // The parent widget passed to actions(); the tests check that each returned action is parented
  // to it.
  QWidget fenetre;
  KAbstractFileItemActionPlugin* nouveauMenu();
  QAction* action(const QList<QAction*>& actions, const QString& texte);

 private Q_SLOTS:
  void init();
  void metadonnees_data();
  void metadonnees();
  void menuSelonLaSelection_data();
  void menuSelonLaSelection();
  // Two menus share one link; each action sends the paths and the word it was built with.
  void menuDeclenche();
  // With no roots known only "Envoyer avec Pelkor…" is offered; choosing it starts the
  // application, with none of the host's descriptors beyond 0 to 2, and the line leaves once it
  // listens.
  void menuSansApplication();
  // A FIFO named racines.json holds neither the host's roots read nor the launcher's: the
  // action returns, and the line leaves once the application listens.
  void racinesEnFifo();
  void pastilles();
};

// Each call creates a new plug-in object from the factory, parented to the test object; nullptr
// when loading fails or the instance is no KPluginFactory.
KAbstractFileItemActionPlugin* EssaiGreffons::nouveauMenu() {
  QPluginLoader chargeur(GREFFON_MENU);
  auto* fabrique = qobject_cast<KPluginFactory*>(chargeur.instance());
  return fabrique ? fabrique->create<KAbstractFileItemActionPlugin>(this) : nullptr;
}

// The first action whose text matches exactly, or nullptr when none does.
QAction* EssaiGreffons::action(const QList<QAction*>& actions, const QString& texte) {
  for (QAction* a : actions)
    if (a->text() == texte) return a;
  return nullptr;
}

void EssaiGreffons::init() {
  // The static keeps the name of the first function run in this process, so any other function in
  // the same process is skipped; rows of a data-driven function share its name and all run.
  static const QByteArray premiere = QTest::currentTestFunction();
  if (premiere != QTest::currentTestFunction())
    QSKIP("chaque fonction tourne dans un processus à elle");
  bac = std::make_unique<Bac>();
  appli = std::make_unique<AppliFinder>();
}

void EssaiGreffons::metadonnees_data() {
  QTest::addColumn<QString>("fichier");
  QTest::addColumn<QString>("iid");
  QTest::addColumn<QString>("classe");
  QTest::addColumn<QJsonObject>("kplugin");
  // Expected metadata for each built file: the plug-in interface id, the class name and the whole
  // KPlugin object.
  QTest::newRow("menu") << GREFFON_MENU << "org.kde.KPluginFactory"
                        << "PelkorMenuFactory"
                        << QJsonObject{
                               {"Name", "Pelkor Rodor"},
                               {"Description", "Copier le lien de partage, Envoyer avec Pelkor"},
                               {"EnabledByDefault", true},
                               {"MimeTypes", QJsonArray{"application/octet-stream",
                                                        "inode/directory", "text/plain"}},
                               {"ServiceTypes", QJsonArray{"KFileItemAction/Plugin"}}};
  QTest::newRow("pastilles") << GREFFON_PASTILLES << "rodor.pelkor.dolphin.pastilles"
                             << "PelkorPastilles"
                             << QJsonObject{{"Name", "Pelkor Rodor"},
                                            {"Description",
                                             "Les pastilles d'état des dossiers synchronisés"},
                                            {"EnabledByDefault", true},
                                            {"ServiceTypes", QJsonArray{"KOverlayIconPlugin"}}};
}

void EssaiGreffons::metadonnees() {
  QFETCH(QString, fichier);
  QFETCH(QString, iid);
  QFETCH(QString, classe);
  QFETCH(QJsonObject, kplugin);
  // metaData() reads the embedded metadata from the file, without creating the plug-in instance.
  const QJsonObject donnees = QPluginLoader(fichier).metaData();
  QCOMPARE(donnees.value("IID").toString(), iid);
  QCOMPARE(donnees.value("className").toString(), classe);
  // The whole MetaData object must equal {"KPlugin": …}, so any extra or missing key fails the
  // row.
  QCOMPARE(donnees.value("MetaData").toObject(), (QJsonObject{{"KPlugin", kplugin}}));
  QFile greffon(fichier);
  QVERIFY(greffon.open(QIODevice::ReadOnly));
  // The raw bytes of the file must hold this marker string.
  QVERIFY(greffon.readAll().contains("pelkor-service=rodor.pelkor.bureau"));
}

void EssaiGreffons::menuSelonLaSelection_data() {
  QTest::addColumn<QStringList>("adresses");
  QTest::addColumn<QStringList>("offertes");
  QStringList tous;
  for (int i = 0; i < 256; ++i) tous << "file:///coffre/f" + QString::number(i);
  QTest::newRow("256 fichiers sous la racine") << tous << QStringList{copier, envoyer};
  // 257 paths, one over 256, offer nothing at all; appending to tous in place is fine because it
  // is not used again.
  QTest::newRow("257 fichiers") << (tous << "file:///coffre/g") << QStringList{};
  QTest::newRow("aucun") << QStringList{} << QStringList{};
  // One path outside the root removes "Copier le lien de partage" but keeps "Envoyer avec
  // Pelkor…".
  QTest::newRow("le deuxième hors racine")
      << QStringList{"file:///coffre/a", "file:///ailleurs/b", "file:///coffre/c"}
      << QStringList{envoyer};
  // Mixing a local file with a non-file URL offers nothing.
  QTest::newRow("un local et un distant")
      << QStringList{"file:///coffre/a", "sftp://hote/coffre/b"} << QStringList{};
  QTest::newRow("la racine elle-même")
      << QStringList{"file:///coffre"} << QStringList{copier, envoyer};
  // "/coffre2" only shares a prefix with the root "/coffre", so it counts as outside it.
  QTest::newRow("à côté de la racine") << QStringList{"file:///coffre2"} << QStringList{envoyer};
}

void EssaiGreffons::menuSelonLaSelection() {
  QFETCH(QStringList, adresses);
  QFETCH(QStringList, offertes);
  // The static runs the write only on the first row of this process; later rows rely on the roots
  // the process-wide link already read.
  static bool pret = [this] {
    bac->ecrireRacinesEtLanceur(R"(["/coffre"])");
    return true;
  }();
  QVERIFY(pret);
  auto* menu = nouveauMenu();
  QVERIFY(menu);
  const QList<QAction*> actions = menu->actions(selection(adresses), &fenetre);
  QCOMPARE(textes(actions), offertes);
  for (QAction* a : actions) QCOMPARE(a->parent(), &fenetre);
  // The test deletes the actions itself once each has been checked to have fenetre as its parent.
  qDeleteAll(actions);
}

void EssaiGreffons::menuDeclenche() {
  bac->ecrireRacinesEtLanceur(R"(["/coffre"])");
  QVERIFY(appli->demarrer(bac->prise()));
  // The application answers each "etat" request by itself with root "/coffre" and generation 1.
  appli->commande(R"(auto etat {"racines":["/coffre"],"gen":1})");
  auto* premier = nouveauMenu();
  auto* second = nouveauMenu();
  QVERIFY(premier && second && premier != second);
  // The file manager listens to the plug-in's errors; ours shows the user none.
  QSignalSpy erreurs(premier, &KAbstractFileItemActionPlugin::error);

  auto actions = premier->actions(
      selection({"file:///coffre/a", "file:///ailleurs/b", "file:///coffre/c"}), &fenetre);
  QCOMPARE(textes(actions), QStringList{envoyer});
  // The first actions() call opens the link: the application sees connection 1, whose first line
  // is the "etat" request with id 1.
  QCOMPARE(appli->prochain(), "connexion 1");
  QCOMPARE(appli->ligne(), R"({"id":1,"q":"etat","v":1})");
  // Triggering sends "envoyer" with id 2 and every selected path, those outside the root included,
  // in selection order.
  actions.first()->trigger();
  QCOMPARE(appli->ligne(),
           R"({"chemins":["/coffre/a","/ailleurs/b","/coffre/c"],"id":2,"q":"envoyer","v":1})");

  auto autres = second->actions(selection({"file:///coffre/a"}), &fenetre);
  // The second menu shares the link and its roots, so /coffre/a is inside and both actions are
  // offered.
  QCOMPARE(textes(autres), (QStringList{copier, envoyer}));
  // A push with generation 2 and new roots; the retry waits until /coffre/a no longer lies under a
  // root.
  appli->commande(R"(envoie 1 {"gen":2,"racines":["/autre"]})");
  QTRY_COMPARE_WITH_TIMEOUT(textes(second->actions(selection({"file:///coffre/a"}), &fenetre)),
                            QStringList{envoyer}, delaiLarge);
  // An action built before the change still sends "copier-lien", taking id 3 from the shared
  // counter.
  action(autres, copier)->trigger();
  QCOMPARE(appli->ligne(), R"({"chemins":["/coffre/a"],"id":3,"q":"copier-lien","v":1})");
  // No launcher start: the application was already listening.
  QCOMPARE(bac->departs(), 0);
  QCOMPARE(erreurs.count(), 0);
}

void EssaiGreffons::menuSansApplication() {
  // As a file manager's libraries may leave one: open without close-on-exec.
  const int herite = ::open("/dev/null", O_RDONLY);
  // Descriptors 0 to 2 are taken, so a new one is at least 3.
  QVERIFY(herite >= 3);
  bac->ecrireRacinesEtLanceur("[]");
  auto* menu = nouveauMenu();
  QVERIFY(menu);
  auto actions = menu->actions(selection({"file:///coffre/a", "file:///coffre/b"}), &fenetre);
  QCOMPARE(textes(actions), QStringList{envoyer});
  actions.first()->trigger();
  // With no application listening, triggering starts the launcher once.
  QTRY_COMPARE_WITH_TIMEOUT(bac->departs(), 1, delaiLarge);
  QList<int> auDela = bac->descripteursDuDernierDepart();
  // Only descriptors above 2 are kept; the launched program must have inherited none of them, the
  // /dev/null one included.
  auDela.removeIf([](int fd) { return fd < 3; });
  QCOMPARE(auDela, QList<int>());
  ::close(herite);
  QVERIFY(appli->demarrer(bac->prise()));
  QCOMPARE(appli->prochain(), "connexion 1");
  // The queued action follows the "etat" line of the new connection, keeping its older id 1 while
  // "etat" takes id 2.
  QCOMPARE(appli->ligne(), R"({"id":2,"q":"etat","v":1})");
  QCOMPARE(appli->ligne(), R"({"chemins":["/coffre/a","/coffre/b"],"id":1,"q":"envoyer","v":1})");
}

void EssaiGreffons::racinesEnFifo() {
  const QByteArray fifo = QFile::encodeName(bac->gestionnaire() + "/racines.json");
  // A FIFO in place of racines.json: opening it for reading blocks until some writer opens it.
  QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
  // A reader stuck on the FIFO is let go after a long while, so that a fault fails the test
  // instead of hanging the suite: a writer opening it ends the reader's wait.
  std::atomic<bool> fini = false;
  std::atomic<bool> delivre = false;
  std::thread garde([&] {
    // After delaiLarge, each 10 ms it tries a non-blocking write open, which succeeds only while a
    // reader has the FIFO open; delivre records that a reader was stuck.
    for (QDeadlineTimer fin(delaiLarge); !fini; std::this_thread::sleep_for(10ms)) {
      if (!fin.hasExpired()) continue;
      if (const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
        delivre = true;
        ::close(fd);
      }
    }
  });
  auto* menu = nouveauMenu();
  QList<QAction*> actions;
  // Guarded so that the thread is still stopped and joined when the plug-in fails to load.
  if (menu) actions = menu->actions(selection({"file:///coffre/a"}), &fenetre);
  if (!actions.isEmpty()) actions.first()->trigger();
  // The guard is stopped and joined before any check, so a failing check cannot leave the thread
  // running.
  fini = true;
  garde.join();
  QVERIFY(!delivre);
  QCOMPARE(textes(actions), QStringList{envoyer});

  QVERIFY(appli->demarrer(bac->prise()));
  QCOMPARE(appli->prochain(), "connexion 1");
  QCOMPARE(appli->ligne(), R"({"id":2,"q":"etat","v":1})");
  QCOMPARE(appli->ligne(), R"({"chemins":["/coffre/a"],"id":1,"q":"envoyer","v":1})");
}

void EssaiGreffons::pastilles() {
  bac->ecrireRacinesEtLanceur(R"(["/coffre"])");
  QVERIFY(appli->demarrer(bac->prise()));
  appli->commande(R"(auto etat {"racines":["/coffre"],"gen":1})");
  // The application answers each "pastilles" request by itself with the word synchro.
  appli->commande("auto pastilles mot=synchro");
  QPluginLoader chargeur(GREFFON_PASTILLES);
  auto* greffon = qobject_cast<KOverlayIconPlugin*>(chargeur.instance());
  QVERIFY(greffon);
  QSignalSpy changes(greffon, &KOverlayIconPlugin::overlaysChanged);
  // Creating the plug-in instance opens the link; "etat" takes id 1.
  QCOMPARE(appli->prochain(), "connexion 1");
  QCOMPARE(appli->ligne(), R"({"id":1,"q":"etat","v":1})");

  const QUrl a = QUrl::fromLocalFile("/coffre/a");
  const QUrl b = QUrl::fromLocalFile("/coffre/b");
  const QStringList emblemes{"emblem-pelkor-synchro"};
  // A non-file URL gets no badge and sends no request: the next line is the one for /coffre/a.
  QCOMPARE(greffon->getOverlays(QUrl("sftp://hote/coffre/a")), QStringList());
  QCOMPARE(greffon->getOverlays(a), QStringList());
  QCOMPARE(appli->ligne(), R"({"chemins":["/coffre/a"],"id":2,"q":"pastilles","v":1})");
  // The answer raises overlaysChanged once with the URL and the emblem list built from the word,
  // here emblem-pelkor-synchro.
  QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, delaiLarge);
  QCOMPARE(changes.at(0), (QVariantList{a, emblemes}));
  QCOMPARE(greffon->getOverlays(a), emblemes);
  // The first request for b returns at once; the retry waits until its answer is cached.
  greffon->getOverlays(b);
  QTRY_COMPARE_WITH_TIMEOUT(greffon->getOverlays(b), emblemes, delaiLarge);
  changes.clear();

  // A word that becomes empty withdraws the badge.
  appli->commande("auto pastilles mot=");
  appli->commande(R"(envoie 1 {"gen":2})");
  // Generation 2 asks again for a and b, and each empty word emits one change with an empty list.
  QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 2, delaiLarge);
  for (const QVariantList& change : changes) QCOMPARE(change.at(1).toStringList(), QStringList());
  appli->commande("auto pastilles mot=synchro");
  appli->commande(R"(envoie 1 {"gen":3})");
  QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 4, delaiLarge);
  changes.clear();

  // A cut withdraws once every badge handed out.
  appli->commande("ferme 1");
  // Closing connection 1 withdraws both badges; the order of the two signals is not fixed, hence
  // the comparison as a set.
  QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 2, delaiLarge);
  QCOMPARE(QSet<QUrl>({changes.at(0).at(0).toUrl(), changes.at(1).at(0).toUrl()}),
           (QSet<QUrl>{a, b}));
  QCOMPARE(changes.at(0).at(1).toStringList(), QStringList());
  QCOMPARE(changes.at(1).at(1).toStringList(), QStringList());

  // The link comes back by itself; a second cut with no badge handed out since emits nothing.
  appli->commande("auto pastilles non");
  QVERIFY(appli->attendre("connexion 2"));
  QCOMPARE(QJsonDocument::fromJson(appli->ligne()).object().value("q"), "etat");
  QVERIFY(QJsonDocument::fromJson(appli->ligne()).object().value("q") == "pastilles");
  appli->commande("ferme 2");
  QVERIFY(appli->attendre("connexion 3"));
  // Closing connection 2 emits nothing new: the count stays at the two signals from the first cut.
  QCOMPARE(changes.count(), 2);
}

// QTEST_MAIN rather than a GUI-less main, because fenetre is a QWidget and needs a QApplication.
QTEST_MAIN(EssaiGreffons)
#include "essai-greffons.moc"
