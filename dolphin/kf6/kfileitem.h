// The part of KIO's file items that our plug-ins' tests use, for systems without KF6.
#pragma once

#include <QList>
#include <QUrl>
#include <initializer_list>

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
  KFileItemList() = default;
  KFileItemList(const QList<KFileItem>& items) : QList<KFileItem>(items) {}
  KFileItemList(std::initializer_list<KFileItem> items) : QList<KFileItem>(items) {}
  QList<QUrl> urlList() const;
};
