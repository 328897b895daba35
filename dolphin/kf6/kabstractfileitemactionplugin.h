// KIO's base class of context-menu plug-ins, as far as our plug-ins use it, for systems without
// KF6. Like the real header it includes only <QObject>.
#pragma once

#include <QObject>

class QAction;
class QWidget;
class KFileItemListProperties;

class KAbstractFileItemActionPlugin : public QObject {
  Q_OBJECT

 public:
  KAbstractFileItemActionPlugin(QObject* parent);
  ~KAbstractFileItemActionPlugin() override;

  // The actions offered for the selected items; they are parented to parentWidget.
  virtual QList<QAction*> actions(const KFileItemListProperties& fileItemInfos,
                                  QWidget* parentWidget) = 0;

 Q_SIGNALS:
  // A message for the user, shown by the file manager.
  void error(const QString& errorMessage);
};
