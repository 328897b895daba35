// pelkor-dolphin-menu: the context-menu actions "Copier le lien de partage" and
// "Envoyer avec Pelkor…" on local files, handed to pelkor-bureau through one link per process.
#include <KAbstractFileItemActionPlugin>
#include <KFileItemListProperties>
#include <KPluginFactory>
#include <QAction>
#include <QCoreApplication>
#include <QWidget>

#include "lien.hpp"

namespace {

constexpr qsizetype selectionMax = 256;

// One link for the whole file manager, whatever the number of menus: one connection and one queue
// of actions. The application object owns it.
Lien* lienCommun() {
  static Lien* const lien = new Lien(QCoreApplication::instance());
  return lien;
}

QAction* action(const QString& texte, const QString& q, const QList<QString>& chemins,
                QWidget* parent) {
  auto* action = new QAction(texte, parent);
  QObject::connect(action, &QAction::triggered, action,
                   [q, chemins](bool) { lienCommun()->geste(q, chemins); });
  return action;
}

}  // namespace

class PelkorMenu : public KAbstractFileItemActionPlugin {
  Q_OBJECT

 public:
  PelkorMenu(QObject* parent, const QVariantList&) : KAbstractFileItemActionPlugin(parent) {}

  QList<QAction*> actions(const KFileItemListProperties& selection, QWidget* parent) override {
    const QList<QUrl> urls = selection.urlList();
    if (urls.isEmpty() || urls.size() > selectionMax) return {};
    QList<QString> chemins;
    bool sousUneRacine = true;
    for (const QUrl& url : urls) {
      if (!url.isLocalFile()) return {};
      chemins.append(url.toLocalFile());
      if (sousUneRacine) sousUneRacine = lienCommun()->porte(chemins.last());
    }
    QList<QAction*> resultat;
    if (sousUneRacine)
      resultat.append(action(QStringLiteral("Copier le lien de partage"),
                             QStringLiteral("copier-lien"), chemins, parent));
    resultat.append(
        action(QStringLiteral("Envoyer avec Pelkor…"), QStringLiteral("envoyer"), chemins, parent));
    return resultat;
  }
};

K_PLUGIN_CLASS_WITH_JSON(PelkorMenu, "pelkor-dolphin-menu.json")

#include "menu.moc"
