#include "kfileitem.h"

QList<QUrl> KFileItemList::urlList() const {
  QList<QUrl> urls;
  urls.reserve(size());
  for (const KFileItem& item : *this) urls.append(item.url());
  return urls;
}
