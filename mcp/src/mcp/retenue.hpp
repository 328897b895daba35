// Holds back the reading of what will become answers while the client leaves
// earlier answers unread, so that a client that stops reading cannot make the
// server hold the reply of every call it started; and bounds what replies read
// in part take while they arrive side by side, without a reply that waits on
// the application ever holding another one back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>

namespace mcp {

// Bytes of answers that may wait for the client before no reply is read.
inline constexpr std::size_t reponses_en_attente_max = 4u << 20;

// Bytes of replies read in part past which one reading at a time goes on.
inline constexpr std::size_t partiels_max = 4u << 20;

// The first bytes of a reply, read past that mark too while what has come of
// it falls short of them: a short reply is relayed at once, however many
// large ones are being read.
inline constexpr std::size_t premiers_octets = 64u << 10;

// Lives on the loop's thread, as do its readings.
class Retenue : public std::enable_shared_from_this<Retenue> {
 public:
  using Horloge = std::chrono::steady_clock;

  // `non_ecrits`: bytes of answers handed to the output and not yet written.
  Retenue(const asio::any_io_executor& executeur, std::function<std::size_t()> non_ecrits)
      : non_ecrits_(std::move(non_ecrits)), fin_de_repit_(executeur) {}

  // The reading of one reply; ends with the request it serves. Without a
  // `Retenue` nothing is held back.
  class Lecture {
   public:
    explicit Lecture(std::shared_ptr<Retenue> retenue) : retenue_(std::move(retenue)) {}
    ~Lecture();
    Lecture(const Lecture&) = delete;
    Lecture& operator=(const Lecture&) = delete;

    // Before each read. Waits while the client leaves its answers unread, or
    // while the replies read in part pass their mark and another reading is
    // let through. `en_prise`: the bytes of the reply waiting to be read, asked
    // only past the mark; it must outlive the wait. How many bytes may be read
    // now; 0 when `echeance` came first.
    asio::awaitable<std::size_t> attendre(Horloge::time_point echeance,
                                          const std::function<std::size_t()>& en_prise);

    // After each read that did not end the reply, with the bytes read so far,
    // counted at once so that the next reading sees them. `a_sec`: its socket
    // is empty, the reply now waits on the application, and gives up its
    // passage to one that has bytes to read.
    void apres_lecture(std::size_t lus, bool a_sec);

   private:
    friend class Retenue;
    std::shared_ptr<Retenue> retenue_;
    std::size_t lus_ = 0;
    std::size_t lus_a_sec_ = 0;  // when its socket was last found empty
    std::optional<asio::steady_timer> reveil_;
  };

  // Written answers made room: the waiting readings look again.
  void place();

 private:
  std::size_t permis(Lecture* lecture, const std::function<std::size_t()>& en_prise);
  void compter(Lecture& lecture, std::size_t lus);
  void quitter(Lecture& lecture);
  void accorder_un_repit();
  void rendre_le_passage();
  void confier_le_passage();
  void reveiller_toutes();
  void reveiller(bool commencees);

  std::function<std::size_t()> non_ecrits_;
  std::size_t partiels_ = 0;       // bytes read of replies not yet answered
  Lecture* passage_ = nullptr;     // the one reading let past the mark
  bool passage_au_repit_ = false;  // its socket is empty, its reply was flowing
  asio::steady_timer fin_de_repit_;
  std::uint64_t repits_ = 0;
  std::vector<Lecture*> en_attente_;
};

}  // namespace mcp
