// KIO's base class of overlay-icon plug-ins, as far as our plug-ins use it, for systems without
// KF6. Like the real header it includes only <QObject>.
#pragma once

#include <QObject>

class QUrl;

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
