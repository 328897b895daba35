// The part of KIO's KFileItemListProperties that our plug-ins use, for systems without KF6. Like
// the real header it only declares KFileItemList: whoever builds one includes <KFileItem>.
#pragma once

#include <QList>
#include <QUrl>

class KFileItemList;

class KFileItemListProperties {
 public:
  KFileItemListProperties();
  KFileItemListProperties(const KFileItemList& items);
  KFileItemListProperties(const KFileItemListProperties&);
  virtual ~KFileItemListProperties();
  KFileItemListProperties& operator=(const KFileItemListProperties& other);

  QList<QUrl> urlList() const;

 private:
  QList<QUrl> urls_;
};
