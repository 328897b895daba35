// KIO's base class of context-menu plug-ins, as far as our plug-ins use it, for systems without
// KF6.
#pragma once

#include <QList>
#include <QObject>

#include "kfileitem.h"

class QAction;
class QWidget;

class KAbstractFileItemActionPlugin : public QObject {
  Q_OBJECT

 public:
  explicit KAbstractFileItemActionPlugin(QObject* parent);
  ~KAbstractFileItemActionPlugin() override;

  // The actions offered for the selected items; they are parented to parentWidget.
  virtual QList<QAction*> actions(const KFileItemListProperties& fileItemInfos,
                                  QWidget* parentWidget) = 0;
};
