/*
 * Turns file items into their URLs: KFileItemList::urlList collects them in list order, and
 * KFileItemListProperties takes that list once at construction and hands it back from urlList; an
 * empty list gives an empty list.
 */
#include "kfileitem.h"

#include "kfileitemlistproperties.h"

QList<QUrl> KFileItemList::urlList() const {
  QList<QUrl> urls;
  urls.reserve(size());
  for (const KFileItem& item : *this) urls.append(item.url());
  return urls;
}

KFileItemListProperties::KFileItemListProperties() = default;
KFileItemListProperties::KFileItemListProperties(const KFileItemList& items)
    : urls_(items.urlList()) {}
KFileItemListProperties::KFileItemListProperties(const KFileItemListProperties&) = default;
KFileItemListProperties::~KFileItemListProperties() = default;
KFileItemListProperties& KFileItemListProperties::operator=(const KFileItemListProperties&) =
    default;

QList<QUrl> KFileItemListProperties::urlList() const {
  return urls_;
}
