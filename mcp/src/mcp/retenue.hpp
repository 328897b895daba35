// Holds back the reading of what will become answers while the client leaves
// earlier answers unread: a client that stops reading cannot make the server
// hold the reply of every call it started, each of which may be large.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

namespace mcp {

// Bytes of answers that may wait for the client before the server holds back
// what would add to them.
inline constexpr std::size_t reponses_en_attente_max = 4u << 20;

// Lives on the loop's thread, as do its readings.
class Retenue {
 public:
  using Horloge = std::chrono::steady_clock;

  // `non_ecrits`: bytes of answers handed to the output and not yet written.
  explicit Retenue(std::function<std::size_t()> non_ecrits) : non_ecrits_(std::move(non_ecrits)) {}

  // The reading of one reply; ends with the request it serves. Without a
  // `Retenue` nothing is held back.
  class Lecture {
   public:
    explicit Lecture(std::shared_ptr<Retenue> retenue) : retenue_(std::move(retenue)) {}
    ~Lecture();
    Lecture(const Lecture&) = delete;
    Lecture& operator=(const Lecture&) = delete;

    // Before each read, with the bytes of the reply read so far: waits while
    // the answers waiting and the replies being read pass the mark. False
    // when `echeance` came first.
    asio::awaitable<bool> attendre(std::size_t lus, Horloge::time_point echeance);

   private:
    friend class Retenue;
    std::shared_ptr<Retenue> retenue_;
    std::size_t lus_ = 0;
    std::optional<asio::steady_timer> reveil_;
  };

  // Written answers made room: the waiting readings look again.
  void place() { reveiller(); }

 private:
  bool libre(const Lecture* lecture) const;
  bool prendre_le_passage(Lecture* lecture);
  void reveiller();

  std::function<std::size_t()> non_ecrits_;
  std::size_t partiels_ = 0;          // bytes read of replies not yet answered
  const Lecture* passage_ = nullptr;  // the one reading let past the mark
  std::vector<Lecture*> en_attente_;
};

}  // namespace mcp
