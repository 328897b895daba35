// What the Dolphin link reads from pelkor-bureau: the received bytes cut into lines, and each
// line read leniently, where whatever is missing or of another type reads as empty or 0. Kept
// apart from the socket so that it can be fuzzed on its own.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QtGlobal>
#include <functional>
#include <optional>

// Bytes that may wait for their newline; one more and the connection is dropped.
inline constexpr qsizetype ligneMax = 524288;

// Appends what was received to tampon and hands each complete line, without its newline, to
// rendre, in order; the partial rest stays in tampon. False when that rest holds more than
// ligneMax bytes. Complete lines are never measured.
bool couperLignes(QByteArray& tampon, const QByteArray& recus,
                  const std::function<void(const QByteArray&)>& rendre);

// The top-level object of a JSON text; any other text gives an empty object.
QJsonObject objetDe(const QByteArray& texte);

// One line from the application.
struct Message {
  // A reply holds both "id" and "r"; a push is any other line that holds "gen".
  enum class Genre { Ignore, Reponse, Poussee };
  Genre genre = Genre::Ignore;
  qint64 id = 0;
  // A push's "gen", or the "gen" of a reply's "r", read only beside its "racines".
  qint64 gen = 0;
  // The "racines" of a reply's "r" or of a push, when present, taken as an array.
  std::optional<QJsonArray> racines;
  // A reply's badge words: element i for path i of the request answered.
  QJsonArray pastilles;
};

Message lireMessage(const QByteArray& ligne);
