// KIO's base class of overlay-icon plug-ins, as far as our plug-ins use it, for systems without
// KF6.
#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

class KOverlayIconPlugin : public QObject {
  Q_OBJECT

 public:
  explicit KOverlayIconPlugin(QObject* parent = nullptr);
  ~KOverlayIconPlugin() override;

  // The overlay icon names for one item.
  virtual QStringList getOverlays(const QUrl& item) = 0;

 Q_SIGNALS:
  void overlaysChanged(const QUrl& url, const QStringList& overlays);
};
