#include "retenue.hpp"

#include <algorithm>

#include <asio/experimental/as_tuple.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace mcp {

namespace {

using namespace std::chrono_literals;

// A reply that brought this much since its socket was last empty is flowing:
// the application is sending it, and an empty socket is only the moment the
// application takes to send more. It keeps its passage for `repit` then,
// rather than hand it to a reply not yet begun.
constexpr std::size_t elan = 64u << 10;
constexpr auto repit = 5ms;

constexpr std::size_t sans_limite = SIZE_MAX;

}  // namespace

Retenue::Lecture::~Lecture() {
  if (retenue_) retenue_->quitter(*this);
}

asio::awaitable<std::size_t> Retenue::Lecture::attendre(
    Horloge::time_point echeance, const std::function<std::size_t()>& en_prise) {
  if (!retenue_) co_return sans_limite;
  Retenue& r = *retenue_;
  for (;;) {
    const std::size_t n = r.permis(this, en_prise);
    if (n > 0) co_return n;
    if (Horloge::now() >= echeance) co_return 0;
    if (!reveil_) {
      const auto executeur = co_await asio::this_coro::executor;
      reveil_.emplace(executeur);
    }
    reveil_->expires_at(echeance);
    r.en_attente_.push_back(this);
    co_await reveil_->async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    std::erase(r.en_attente_, this);
  }
}

void Retenue::Lecture::apres_lecture(std::size_t lus, bool a_sec) {
  if (!retenue_) return;
  Retenue& r = *retenue_;
  r.compter(*this, lus);
  if (!a_sec) return;
  const bool coulait = lus - lus_a_sec_ >= elan;
  lus_a_sec_ = lus;
  if (r.passage_ != this) return;
  if (coulait)
    r.accorder_un_repit();
  else
    r.rendre_le_passage();
}

void Retenue::place() {
  reveiller_toutes();
}

// Nothing is read while the client leaves its answers unread. Under the mark
// of replies read in part every reading goes on. Past it one goes on at a
// time, and only until its socket is empty, or for a short respite when its
// reply was flowing: a reply that waits on the application does not keep the
// others waiting. Beside it, a reply's first bytes are read while all that
// has come of it falls short of them, so that a short reply waits on no large
// one: at most `premiers_octets` a request in progress, and nothing of a large
// reply that arrives in large writes.
std::size_t Retenue::permis(Lecture* lecture, const std::function<std::size_t()>& en_prise) {
  const std::size_t attente = non_ecrits_();
  if (attente >= reponses_en_attente_max) return 0;
  if (passage_ == lecture) passage_au_repit_ = false;
  if (partiels_ < partiels_max || passage_ == lecture) return sans_limite;
  if (lecture->lus_ < premiers_octets) {
    const std::size_t reste = premiers_octets - lecture->lus_;
    // Bytes enough to fill them are no short reply come whole, but the
    // start of a large one, which waits its turn.
    if (en_prise() < reste) return reste;
  }
  if (passage_) return 0;
  passage_ = lecture;
  return sans_limite;
}

void Retenue::compter(Lecture& lecture, std::size_t lus) {
  partiels_ += lus - lecture.lus_;
  lecture.lus_ = lus;
}

void Retenue::quitter(Lecture& lecture) {
  std::erase(en_attente_, &lecture);
  if (passage_ == &lecture) {
    passage_ = nullptr;
    passage_au_repit_ = false;
  }
  const bool au_dela = partiels_ >= partiels_max;
  partiels_ -= lecture.lus_;
  if (au_dela && partiels_ < partiels_max)
    reveiller_toutes();
  else
    confier_le_passage();
}

void Retenue::accorder_un_repit() {
  passage_au_repit_ = true;
  fin_de_repit_.expires_after(repit);
  fin_de_repit_.async_wait([soi = weak_from_this(), n = ++repits_](asio::error_code erreur) {
    const auto r = soi.lock();
    if (!erreur && r && r->repits_ == n && r->passage_au_repit_) r->rendre_le_passage();
  });
}

void Retenue::rendre_le_passage() {
  passage_ = nullptr;
  passage_au_repit_ = false;
  confier_le_passage();
}

// The passage goes to the waiting reading that has read the most, so that the
// replies begun are finished before others are begun.
void Retenue::confier_le_passage() {
  if (passage_ || en_attente_.empty() || partiels_ < partiels_max) return;
  const auto plus_avancee =
      std::max_element(en_attente_.begin(), en_attente_.end(),
                       [](const Lecture* a, const Lecture* b) { return a->lus_ < b->lus_; });
  passage_ = *plus_avancee;
  passage_->reveil_->cancel();
}

// Those that have read least of their reply first: room that comes back goes
// to the short replies before a large one fills it again.
void Retenue::reveiller_toutes() {
  confier_le_passage();
  reveiller(false);
  reveiller(true);
}

void Retenue::reveiller(bool commencees) {
  for (Lecture* lecture : en_attente_)
    if ((lecture->lus_ >= premiers_octets) == commencees) lecture->reveil_->cancel();
}

}  // namespace mcp
