#include "flux.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "connexion.hpp"
#include "sortie.hpp"

namespace mcp {

namespace {

// Holds the reading of the input back while the client leaves its answers
// unread, so that they cannot pile up without bound. Two counts: lines handed
// to the loop and not yet taken (the loop may lag behind the reading), and
// bytes of answers handed to the writer and not yet written. Reading stops
// when either passes its high mark and goes on once both are down to their
// low marks. Counting is one atomic step a line and an answer; only the
// crossings into the low marks take the lock.
class Vanne {
 public:
  // On the reading thread, before each line is handed over.
  void attendre() {
    if (lignes_.load() < lignes_haut && octets_.load() <= octets_haut) return;
    std::unique_lock verrou(mutex_);
    signal_.wait(verrou, [&] {
      return fermee_ || (lignes_.load() <= lignes_bas && octets_.load() <= octets_bas);
    });
  }
  void ligne_remise() { ++lignes_; }
  void ligne_prise() {
    if (--lignes_ == lignes_bas) reveiller();
  }
  void octets_remis(std::size_t n) { octets_ += n; }
  void octets_ecrits(std::size_t n) {
    const std::size_t avant = octets_.fetch_sub(n);
    if (avant > octets_bas && avant - n <= octets_bas) reveiller();
  }
  // Lets the reading thread go for good.
  void fermer() {
    {
      std::lock_guard verrou(mutex_);
      fermee_ = true;
    }
    signal_.notify_all();
  }

 private:
  static constexpr std::size_t lignes_haut = 256, lignes_bas = 64;
  static constexpr std::size_t octets_haut = 4u << 20, octets_bas = 1u << 20;

  void reveiller() {
    { std::lock_guard verrou(mutex_); }  // a waiter is either before its check or in its wait
    signal_.notify_all();
  }

  std::atomic<std::size_t> lignes_{0}, octets_{0};
  std::mutex mutex_;
  std::condition_variable signal_;
  bool fermee_ = false;
};

// Writes the answer lines in the order handed over, as many at once as are
// waiting. It keeps itself alive until its thread is done.
class Ecrivain : public std::enable_shared_from_this<Ecrivain> {
 public:
  using EnEchec = std::function<void(int erreur_systeme, Envoi quoi)>;

  Ecrivain(int fd, std::shared_ptr<Vanne> vanne, EnEchec en_echec)
      : fd_(fd), vanne_(std::move(vanne)), en_echec_(std::move(en_echec)) {}

  void demarrer() {
    fil_ = std::thread([soi = shared_from_this()] { soi->boucle(); });
  }

  void envoyer(std::string ligne, Envoi quoi) {
    vanne_->octets_remis(ligne.size());
    {
      std::lock_guard verrou(mutex_);
      file_.emplace_back(std::move(ligne), quoi);
    }
    signal_.notify_one();
  }

  // Lets what is waiting be written, then ends the thread.
  void fermer() {
    {
      std::lock_guard verrou(mutex_);
      fermeture_ = true;
    }
    signal_.notify_one();
    fil_.join();
  }

  // After `fermer`: the system error when the answer to "initialize" could not
  // be written.
  std::optional<int> echec_initialisation() const { return echec_initialisation_; }

  // The output is no use any more; a write stuck on a full pipe must not
  // hold the end of the process.
  void abandonner() {
    {
      std::lock_guard verrou(mutex_);
      fermeture_ = true;
      abandonne_ = true;
      file_.clear();
    }
    signal_.notify_one();
    fil_.detach();
  }

 private:
  void boucle() {
    std::unique_lock verrou(mutex_);
    for (;;) {
      signal_.wait(verrou, [&] { return !file_.empty() || fermeture_; });
      if (file_.empty()) return;
      std::string paquet;
      Envoi quoi = Envoi::Ordinaire;
      for (auto& [ligne, q] : file_) {
        paquet += ligne;
        if (q == Envoi::ReponseInitialisation) quoi = q;
      }
      file_.clear();
      verrou.unlock();
      const bool ecrit = rompu_ || ecrire_tout(fd_, paquet);
      const int erreur = errno;
      vanne_->octets_ecrits(paquet.size());  // written or dropped, they wait no more
      verrou.lock();
      if (!ecrit && !rompu_) {
        rompu_ = true;
        if (quoi == Envoi::ReponseInitialisation) echec_initialisation_ = erreur;
        // Once abandoned, the loop that would hear of it may be gone.
        if (!abandonne_) en_echec_(erreur, quoi);
      }
    }
  }

  const int fd_;
  const std::shared_ptr<Vanne> vanne_;
  EnEchec en_echec_;
  std::thread fil_;
  std::mutex mutex_;
  std::condition_variable signal_;
  std::deque<std::pair<std::string, Envoi>> file_;
  bool fermeture_ = false;
  bool abandonne_ = false;
  bool rompu_ = false;                       // written by the writing thread only
  std::optional<int> echec_initialisation_;  // read once the thread is joined
};

// Reads lines on its own thread until the end of the input or until stopped.
class Lecteur {
 public:
  struct Rappels {
    std::function<void(std::string)> ligne;
    std::function<void()> trop_long;
    std::function<void()> fin;
  };

  Lecteur(int fd, std::shared_ptr<Vanne> vanne, Rappels rappels)
      : fd_(fd), vanne_(std::move(vanne)), rappels_(std::move(rappels)) {
    arret_ = ::eventfd(0, EFD_CLOEXEC);
    fil_ = std::thread([this] { boucle(); });
  }

  ~Lecteur() {
    const std::uint64_t un = 1;
    if (arret_ >= 0) (void)!::write(arret_, &un, sizeof un);
    vanne_->fermer();
    fil_.join();
    if (arret_ >= 0) ::close(arret_);
  }

  Lecteur(const Lecteur&) = delete;
  Lecteur& operator=(const Lecteur&) = delete;

 private:
  // False once asked to stop.
  bool attendre() {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {arret_, POLLIN, 0}};
    for (;;) {
      const int n = ::poll(fds, arret_ >= 0 ? 2 : 1, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return true;  // the read below reports the failure
      return !(fds[1].revents & POLLIN);
    }
  }

  void boucle() {
    std::string ligne;
    bool trop_long = false;
    char tampon[65536];
    while (attendre()) {
      const ssize_t n = ::read(fd_, tampon, sizeof tampon);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      std::string_view lu(tampon, static_cast<size_t>(n));
      while (!lu.empty()) {
        const size_t nl = lu.find('\n');
        const std::string_view morceau = lu.substr(0, nl);
        if (!trop_long && ligne.size() + morceau.size() > ligne_max) {
          trop_long = true;
          ligne.clear();
          ligne.shrink_to_fit();
        }
        if (!trop_long) ligne += morceau;
        if (nl == std::string_view::npos) break;
        lu.remove_prefix(nl + 1);
        livrer(ligne, trop_long);
      }
    }
    if (!ligne.empty() || trop_long) livrer(ligne, trop_long);  // a last line without newline
    rappels_.fin();
  }

  void livrer(std::string& ligne, bool& trop_long) {
    vanne_->attendre();
    if (trop_long) {
      rappels_.trop_long();
    } else {
      vanne_->ligne_remise();
      rappels_.ligne(std::move(ligne));
    }
    ligne.clear();
    trop_long = false;
  }

  const int fd_;
  const std::shared_ptr<Vanne> vanne_;
  Rappels rappels_;
  int arret_ = -1;
  std::thread fil_;
};

}  // namespace

asio::awaitable<std::optional<std::string>> servir(std::shared_ptr<Gestionnaire> gestionnaire,
                                                   int entree, int sortie) {
  auto executeur = co_await asio::this_coro::executor;
  asio::steady_timer fin(executeur, asio::steady_timer::time_point::max());

  // The writing thread may outlive this frame: it reaches the connection
  // through a link of its own, set before the first line.
  auto lien = std::make_shared<std::weak_ptr<Connexion>>();
  auto vanne = std::make_shared<Vanne>();
  auto ecrivain = std::make_shared<Ecrivain>(sortie, vanne, [executeur, lien](int e, Envoi quoi) {
    asio::post(executeur, [lien, e, quoi] {
      if (auto connexion = lien->lock()) connexion->sortie_rompue(e, quoi);
    });
  });
  auto connexion = std::make_shared<Connexion>(
      executeur, std::move(gestionnaire),
      [ecrivain](std::string ligne, Envoi quoi) { ecrivain->envoyer(std::move(ligne), quoi); },
      [&fin] { fin.cancel(); });
  *lien = connexion;
  ecrivain->demarrer();

  {
    Lecteur lecteur(entree, vanne,
                    {
                        [executeur, connexion, vanne](std::string ligne) {
                          asio::post(executeur, [connexion, vanne, l = std::move(ligne)] {
                            vanne->ligne_prise();
                            connexion->recevoir(l);
                          });
                        },
                        [executeur, connexion] {
                          asio::post(executeur, [connexion] { connexion->recevoir_trop_long(); });
                        },
                        [executeur, connexion] {
                          asio::post(executeur, [connexion] { connexion->fin_entree(); });
                        },
                    });
    while (!connexion->finie()) {
      std::error_code annule;
      co_await fin.async_wait(asio::redirect_error(asio::use_awaitable, annule));
    }
  }
  if (connexion->livraison() == Livraison::Abandonnee) {
    ecrivain->abandonner();
    co_return connexion->erreur();
  }
  ecrivain->fermer();
  if (auto erreur = connexion->erreur()) co_return erreur;
  // The input may have ended before the writer saw the output refuse the start.
  if (const auto e = ecrivain->echec_initialisation()) co_return texte_echec_initialisation(*e);
  co_return std::nullopt;
}

}  // namespace mcp
