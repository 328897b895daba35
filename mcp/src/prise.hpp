// One exchange with the desktop application over ia.sock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include <asio/awaitable.hpp>

#include "demande.hpp"
#include "reponse.hpp"

struct ErreurPrise {
  enum Genre : std::uint8_t { AppliFermee, CheminTropLong, Illisible, Delai, PriseInconnue };
  Genre genre;

  std::string_view code() const;
  std::string_view texte() const;
  friend bool operator==(ErreurPrise, ErreurPrise) = default;
};

// A reply (a refusal included) or the kind of failure.
using IssueEchange = std::variant<Reponse, ErreurPrise>;

// Lets a caller that cannot pass replies on as fast as they come keep them
// waiting in their sockets.
class AvantLecture {
 public:
  // Awaited before each read of the reply, with the reply's deadline and what
  // tells the bytes waiting in its socket: how many bytes may be read now (the
  // exchange reads at most 64 KiB a turn); 0 gives up as the deadline does.
  virtual asio::awaitable<std::size_t> attendre(std::chrono::steady_clock::time_point echeance,
                                                const std::function<std::size_t()>& en_prise) = 0;
  // After each read that did not end the reply, with the bytes read so far;
  // `a_sec`: the socket holds nothing more for now, the rest of the reply
  // waits on the application.
  virtual void apres_lecture(std::size_t lus, bool a_sec) = 0;

 protected:
  ~AvantLecture() = default;
};

// Connects to ia.sock in `dossier`, checks the peer, sends the request line and
// reads one reply line; `delai` counts from the end of the sending.
asio::awaitable<IssueEchange> echanger(const std::string& dossier, const Demande& demande,
                                       std::chrono::steady_clock::duration delai,
                                       AvantLecture* avant_lecture = nullptr);

// The exchange of a tool call: 360 s for the reply.
asio::awaitable<IssueEchange> echanger_appel(const std::string& dossier, const Demande& demande,
                                             AvantLecture* avant_lecture = nullptr);
