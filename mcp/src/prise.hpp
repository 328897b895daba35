// One exchange with the desktop application over ia.sock.
#pragma once

#include <chrono>
#include <cstdint>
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

// Connects to ia.sock in `dossier`, checks the peer, sends the request line and
// reads one reply line; `delai` counts from the end of the sending.
asio::awaitable<IssueEchange> echanger(const std::string& dossier, const Demande& demande,
                                       std::chrono::steady_clock::duration delai);

// The exchange of a tool call: 360 s for the reply.
asio::awaitable<IssueEchange> echanger_appel(const std::string& dossier, const Demande& demande);
