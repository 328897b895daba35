// The part of KIO's file items that our plug-ins and their tests use, for systems without KF6.
#pragma once

#include <QList>
#include <QUrl>

class KFileItem {
 public:
  KFileItem() = default;
  explicit KFileItem(const QUrl& url) : url_(url) {}
  QUrl url() const { return url_; }

 private:
  QUrl url_;
};

class KFileItemList : public QList<KFileItem> {
 public:
  using QList<KFileItem>::QList;
  QList<QUrl> urlList() const;
};

class KFileItemListProperties {
 public:
  KFileItemListProperties() = default;
  explicit KFileItemListProperties(const KFileItemList& items) : items_(items) {}
  QList<QUrl> urlList() const { return items_.urlList(); }

 private:
  KFileItemList items_;
};
