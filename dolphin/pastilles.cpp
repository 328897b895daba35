// pelkor-dolphin-pastilles: the synchronisation badges of pelkor-bureau as overlay icons on the
// local files under the synchronised roots.
#include <KOverlayIconPlugin>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include "lien.hpp"

namespace {

QStringList emblemesPour(const QString& mot) {
  if (mot.isEmpty()) return {};
  return {QStringLiteral("emblem-pelkor-") + mot};
}

}  // namespace

class PelkorPastilles : public KOverlayIconPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "rodor.pelkor.dolphin.pastilles" FILE "pelkor-dolphin-pastilles.json")

 public:
  explicit PelkorPastilles(QObject* parent = nullptr) : KOverlayIconPlugin(parent), lien(this) {
    connect(&lien, &Lien::pastilleChangee, this, [this](const QString& chemin, const QString& mot) {
      emit overlaysChanged(QUrl::fromLocalFile(chemin), emblemesPour(mot));
    });
    connect(&lien, &Lien::coupee, this, [this] {
      // Every badge handed out goes away once: the words are unknown until the link is back.
      for (const QString& chemin : std::as_const(affichees))
        emit overlaysChanged(QUrl::fromLocalFile(chemin), {});
      affichees.clear();
    });
  }

  ~PelkorPastilles() override {
    // The handlers touch members that are about to go.
    disconnect(&lien, nullptr, this, nullptr);
  }

  QStringList getOverlays(const QUrl& url) override {
    if (!url.isLocalFile()) return {};
    const QString chemin = url.toLocalFile();
    bool enAttente = false;
    const QString mot = lien.pastille(chemin, enAttente);
    if (!mot.isEmpty()) affichees.insert(chemin);
    return emblemesPour(mot);
  }

 private:
  Lien lien;
  QSet<QString> affichees;
};

#include "pastilles.moc"
