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

// The longest line, newline not counted; a longer one drops the connection.
inline constexpr qsizetype ligneMax = 524288;

// Bytes taken from the socket in one turn of the event loop, and all that Qt may buffer for us
// meanwhile: a flood of lines holds the file manager's thread no longer than this much (and one
// line waiting for its end), and what the application sends beyond it waits in the socket.
inline constexpr qsizetype lectureMax = 65536;

// Appends what was received to tampon and hands each complete line, without its newline, to
// rendre, in order; the rest stays in tampon. False when the first line not handed on, complete
// or not, holds more than ligneMax bytes: lines are measured whether or not their newline came
// in the same read, so that what is handed on does not depend on how the bytes were cut.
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
