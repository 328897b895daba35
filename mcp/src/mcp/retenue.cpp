#include "retenue.hpp"

#include <algorithm>

#include <asio/experimental/as_tuple.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace mcp {

Retenue::Lecture::~Lecture() {
  if (!retenue_) return;
  Retenue& r = *retenue_;
  std::erase(r.en_attente_, this);
  r.partiels_ -= lus_;
  if (r.passage_ == this) r.passage_ = nullptr;
  r.reveiller();
}

asio::awaitable<bool> Retenue::Lecture::attendre(std::size_t lus, Horloge::time_point echeance) {
  if (!retenue_) co_return true;
  Retenue& r = *retenue_;
  r.partiels_ += lus - lus_;
  lus_ = lus;
  while (!r.libre(this) && !r.prendre_le_passage(this)) {
    if (Horloge::now() >= echeance) co_return false;
    if (!reveil_) {
      const auto executeur = co_await asio::this_coro::executor;
      reveil_.emplace(executeur);
    }
    reveil_->expires_at(echeance);
    r.en_attente_.push_back(this);
    co_await reveil_->async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    std::erase(r.en_attente_, this);
  }
  co_return true;
}

bool Retenue::libre(const Lecture* lecture) const {
  return passage_ == lecture || non_ecrits_() + partiels_ < reponses_en_attente_max;
}

// One reading at a time may go on past the mark while the output has room, so
// that a reply larger than the mark, or replies read in part side by side,
// still get through.
bool Retenue::prendre_le_passage(Lecture* lecture) {
  if (passage_ || non_ecrits_() >= reponses_en_attente_max) return false;
  passage_ = lecture;
  return true;
}

void Retenue::reveiller() {
  for (Lecture* lecture : en_attente_) lecture->reveil_->cancel();
}

}  // namespace mcp
