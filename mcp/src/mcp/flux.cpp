#include "flux.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "connexion.hpp"
#include "retenue.hpp"
#include "sortie.hpp"

namespace mcp {

namespace {

// Holds the reading of the input back while the client leaves its answers
// unread or keeps too much in progress, so that neither can pile up without
// bound. Three counts: lines handed to the loop and not yet done with (taken,
// and for a request answered), the bytes of those lines, and bytes of answers
// handed to the writer and not yet written. A line is handed over only while
// the lines stay under their count, the bytes of the lines with it included
// stay within theirs, and the answers within theirs; once held, reading goes
// on when all are down to their low marks and the line fits. Counting is one
// atomic step a line and an answer; only the crossings into the low marks
// take the lock.
class Vanne {
 public:
  // On the reading thread: whether a line of `n` bytes may be handed over now.
  bool ouverte(std::size_t n) const {
    return lignes_.load() < lignes_haut && octets_lignes_.load() + n <= octets_lignes_haut &&
           octets_.load() <= octets_haut;
  }
  // On the reading thread, once `ouverte` said no.
  void attendre(std::size_t n) {
    std::unique_lock verrou(mutex_);
    attendue_ = n;
    signal_.wait(verrou, [&] {
      return fermee_ || (lignes_.load() <= lignes_bas && octets_lignes_.load() <= seuil_lignes() &&
                         octets_.load() <= octets_bas);
    });
  }
  void ligne_remise(std::size_t n) {
    ++lignes_;
    octets_lignes_ += n;
  }
  void ligne_finie(std::size_t n) {
    const std::size_t avant = octets_lignes_.fetch_sub(n);
    const std::size_t seuil = seuil_lignes();
    if (--lignes_ == lignes_bas || (avant > seuil && avant - n <= seuil)) reveiller();
  }
  void octets_remis(std::size_t n) { octets_ += n; }
  // True when the answers waiting fell to the mark past which replies are
  // held back, or to the low mark.
  bool octets_ecrits(std::size_t n) {
    const std::size_t avant = octets_.fetch_sub(n);
    const auto passe = [&](std::size_t marque) { return avant >= marque && avant - n < marque; };
    if (avant > octets_bas && avant - n <= octets_bas) reveiller();
    return passe(reponses_en_attente_max) || passe(octets_bas);
  }
  std::size_t octets_en_attente() const { return octets_.load(); }
  // Lets the reading thread go for good.
  void fermer() {
    {
      std::lock_guard verrou(mutex_);
      fermee_ = true;
    }
    signal_.notify_all();
  }

 private:
  // The lines in progress also bound the calls in flight, each of which holds
  // a connection to the application. A line is at most `ligne_max`, under
  // `octets_lignes_haut`: alone, it always fits.
  static constexpr std::size_t lignes_haut = 256, lignes_bas = 128;
  static constexpr std::size_t octets_lignes_haut = 32u << 20, octets_lignes_bas = 16u << 20;
  static constexpr std::size_t octets_haut = reponses_en_attente_max, octets_bas = 1u << 20;
  static_assert(ligne_max <= octets_lignes_haut);

  // The bytes of lines in progress under which the waiting line fits.
  std::size_t seuil_lignes() const {
    return std::min(octets_lignes_bas, octets_lignes_haut - attendue_.load());
  }

  void reveiller() {
    { std::lock_guard verrou(mutex_); }  // a waiter is either before its check or in its wait
    signal_.notify_all();
  }

  std::atomic<std::size_t> lignes_{0}, octets_lignes_{0}, octets_{0};
  std::atomic<std::size_t> attendue_{0};  // the size of the line that waits to be handed over
  std::mutex mutex_;
  std::condition_variable signal_;
  bool fermee_ = false;
};

// A pipe by which one thread wakes another that sleeps on it. A pipe rather
// than a condition variable or an eventfd: the kernel wakes a pipe's reader
// as one that the writer hands over to before it sleeps, so the reader mostly
// runs on the writer's processor instead of another, idle processor being
// woken for it (tens of microseconds a hand-over on a virtual machine).
class Sonnette {
 public:
  // `sans_attente`: a reading end that never blocks, for the loop.
  explicit Sonnette(bool sans_attente) {
    if (::pipe2(fds_, O_CLOEXEC | (sans_attente ? O_NONBLOCK : 0)) != 0)
      throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  ~Sonnette() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  Sonnette(const Sonnette&) = delete;
  Sonnette& operator=(const Sonnette&) = delete;

  void sonner() {
    const char c = 1;
    (void)!::write(fds_[1], &c, 1);
  }
  // Takes one ring; blocks until there is one unless the reading end never blocks.
  void entendre() {
    char c;
    while (::read(fds_[0], &c, 1) < 0 && errno == EINTR) {
    }
  }
  int lecture() const { return fds_[0]; }

 private:
  int fds_[2];
};

// Writes the answer lines in the order handed over, all that wait in one
// write. It keeps itself alive until its thread is done.
class Ecrivain : public std::enable_shared_from_this<Ecrivain> {
 public:
  using EnEchec = std::function<void(int erreur_systeme, Envoi quoi)>;

  // `en_echec` and `en_place` (answers written made room) are called on the
  // writing thread, never once the writer is abandoned.
  Ecrivain(int fd, std::shared_ptr<Vanne> vanne, EnEchec en_echec, std::function<void()> en_place)
      : fd_(fd),
        vanne_(std::move(vanne)),
        en_echec_(std::move(en_echec)),
        en_place_(std::move(en_place)) {}

  void demarrer() {
    fil_ = std::thread([soi = shared_from_this()] { soi->boucle(); });
  }

  void envoyer(std::string_view ligne, Envoi quoi) {
    vanne_->octets_remis(ligne.size());
    bool reveiller;
    {
      std::lock_guard verrou(mutex_);
      en_attente_ += ligne;
      if (quoi == Envoi::ReponseInitialisation) initialisation_en_attente_ = true;
      // A thread at work takes these bytes with its next write.
      reveiller = std::exchange(endormi_, false);
    }
    if (reveiller) sonnette_.sonner();
  }

  // Lets what is waiting be written, then ends the thread.
  void fermer() {
    arreter(false);
    fil_.join();
  }

  // After `fermer`: the system error when the answer to "initialize" could not
  // be written.
  std::optional<int> echec_initialisation() const { return echec_initialisation_; }

  // The output is no use any more; a write stuck on a full pipe must not
  // hold the end of the process.
  void abandonner() {
    arreter(true);
    fil_.detach();
  }

 private:
  // A buffer kept between writes up to this size; beyond, it is given back.
  static constexpr std::size_t tampon_garde = 1u << 20;

  void arreter(bool abandon) {
    bool reveiller;
    {
      std::lock_guard verrou(mutex_);
      fermeture_ = true;
      if (abandon) {
        abandonne_ = true;
        en_attente_.clear();
      }
      reveiller = std::exchange(endormi_, false);
    }
    if (reveiller) sonnette_.sonner();
  }

  void boucle() {
    std::string paquet;  // swapped with en_attente_, so that both keep their room
    std::unique_lock verrou(mutex_);
    for (;;) {
      while (en_attente_.empty() && !fermeture_) {
        endormi_ = true;
        verrou.unlock();
        sonnette_.entendre();
        verrou.lock();
      }
      if (en_attente_.empty()) return;
      paquet.swap(en_attente_);
      const Envoi quoi = std::exchange(initialisation_en_attente_, false)
                             ? Envoi::ReponseInitialisation
                             : Envoi::Ordinaire;
      verrou.unlock();
      const bool ecrit = rompu_ || ecrire_tout(fd_, paquet);
      const int erreur = errno;
      // Written or dropped, they wait no more.
      const bool place = vanne_->octets_ecrits(paquet.size());
      paquet.clear();
      if (paquet.capacity() > tampon_garde) paquet.shrink_to_fit();
      verrou.lock();
      if (place && !abandonne_) en_place_();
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
  std::function<void()> en_place_;
  Sonnette sonnette_{false};
  std::thread fil_;
  std::mutex mutex_;
  std::string en_attente_;
  bool initialisation_en_attente_ = false;
  bool endormi_ = false;  // the thread sleeps, or is about to, until rung
  bool fermeture_ = false;
  bool abandonne_ = false;
  bool rompu_ = false;                       // written by the writing thread only
  std::optional<int> echec_initialisation_;  // read once the thread is joined
};

// Lines read and not yet taken by the loop. The reading thread rings the loop
// only when it has not rung since the loop last took the lines: a loop at
// work takes every line that came meanwhile at once.
class Arrivees : public std::enable_shared_from_this<Arrivees> {
 public:
  using Lot = std::vector<std::optional<std::string>>;  // nothing: a line over the limit
  // On the loop, with the lines of each ring; `fin`: the input ended after them.
  using Prise = std::function<void(Lot& lot, bool fin)>;

  explicit Arrivees(const asio::any_io_executor& executeur)
      : ecoute_(executeur, sonnette_.lecture()) {}
  // The bell closes its own reading end.
  ~Arrivees() { ecoute_.release(); }

  // Takes the lines of every ring on the loop until `fermer`.
  void ecouter(Prise prendre) {
    prendre_ = std::move(prendre);
    attendre();
  }
  void fermer() { ecoute_.cancel(); }

  // On the reading thread; leaves `lot` empty.
  void deposer(Lot& lot, bool fin) {
    bool sonner;
    {
      std::lock_guard verrou(mutex_);
      if (lignes_.empty())
        lignes_.swap(lot);
      else
        std::move(lot.begin(), lot.end(), std::back_inserter(lignes_));
      lot.clear();
      fin_ = fin_ || fin;
      sonner = !std::exchange(annoncees_, true);
    }
    if (sonner) sonnette_.sonner();
  }

 private:
  void attendre() {
    ecoute_.async_wait(asio::posix::descriptor_base::wait_read,
                       [soi = shared_from_this()](asio::error_code erreur) {
                         if (!erreur) soi->prendre();
                       });
  }

  void prendre() {
    sonnette_.entendre();
    Lot lot;
    bool fin;
    {
      std::lock_guard verrou(mutex_);
      lot.swap(lignes_);
      fin = fin_;
      annoncees_ = false;
    }
    prendre_(lot, fin);
    if (!fin) attendre();
  }

  Sonnette sonnette_{true};
  asio::posix::stream_descriptor ecoute_;  // the bell's reading end, watched by the loop
  Prise prendre_;
  std::mutex mutex_;
  Lot lignes_;
  bool fin_ = false;
  bool annoncees_ = false;
};

// Reads lines on its own thread until the end of the input or until stopped,
// and hands over all the complete lines of each read at once.
class Lecteur {
 public:
  // Called on the reading thread with the lines of a read (the lot is left
  // empty), and once more at the end of the input.
  using Remise = std::function<void(Arrivees::Lot& lot, bool fin)>;

  Lecteur(int fd, std::shared_ptr<Vanne> vanne, Remise remettre)
      : fd_(fd), vanne_(std::move(vanne)), remettre_(std::move(remettre)) {
    fil_ = std::thread([this] { boucle(); });
  }

  ~Lecteur() {
    arret_.sonner();
    vanne_->fermer();
    fil_.join();
  }

  Lecteur(const Lecteur&) = delete;
  Lecteur& operator=(const Lecteur&) = delete;

 private:
  // False once asked to stop.
  bool attendre() {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {arret_.lecture(), POLLIN, 0}};
    for (;;) {
      const int n = ::poll(fds, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return true;  // the read below reports the failure
      return !(fds[1].revents & POLLIN);
    }
  }

  void boucle() {
    std::string ligne;
    bool trop_long = false;
    Arrivees::Lot lot;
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
        ajouter(lot, ligne, trop_long);
      }
      if (!lot.empty()) remettre_(lot, false);
    }
    if (!ligne.empty() || trop_long) ajouter(lot, ligne, trop_long);  // a last line without newline
    remettre_(lot, true);
  }

  void ajouter(Arrivees::Lot& lot, std::string& ligne, bool& trop_long) {
    // Lines already read go to the loop before the reading waits.
    if (!vanne_->ouverte(ligne.size())) {
      if (!lot.empty()) remettre_(lot, false);
      vanne_->attendre(ligne.size());
    }
    vanne_->ligne_remise(ligne.size());
    if (trop_long)
      lot.emplace_back();
    else
      lot.emplace_back(std::move(ligne));
    ligne.clear();
    trop_long = false;
  }

  const int fd_;
  const std::shared_ptr<Vanne> vanne_;
  Remise remettre_;
  Sonnette arret_{false};  // rung once, when the reading must stop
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
  // Reached from the writing thread through a weak link too: it holds a timer
  // of the loop, which must not end on that thread after the loop is gone.
  auto retenue =
      std::make_shared<Retenue>(executeur, [vanne] { return vanne->octets_en_attente(); });
  auto ecrivain = std::make_shared<Ecrivain>(
      sortie, vanne,
      [executeur, lien](int e, Envoi quoi) {
        asio::post(executeur, [lien, e, quoi] {
          if (auto connexion = lien->lock()) connexion->sortie_rompue(e, quoi);
        });
      },
      [executeur, retenue = std::weak_ptr<Retenue>(retenue)] {
        asio::post(executeur, [retenue] {
          if (auto r = retenue.lock()) r->place();
        });
      });
  auto connexion = std::make_shared<Connexion>(
      executeur, std::move(gestionnaire),
      [ecrivain](std::string ligne, Envoi quoi) { ecrivain->envoyer(ligne, quoi); },
      [&fin] { fin.cancel(); }, [vanne](std::size_t octets) { vanne->ligne_finie(octets); },
      retenue);
  *lien = connexion;
  auto arrivees = std::make_shared<Arrivees>(executeur);  // before any thread starts
  arrivees->ecouter([connexion](Arrivees::Lot& lot, bool fin) {
    for (auto& ligne : lot) {
      if (ligne)
        connexion->recevoir(*ligne);
      else
        connexion->recevoir_trop_long();
    }
    if (fin) connexion->fin_entree();
  });
  {
    Lecteur lecteur(entree, vanne,
                    [arrivees](Arrivees::Lot& lot, bool fin) { arrivees->deposer(lot, fin); });
    // Started after the reading thread, which the reader's end stops should
    // this start fail; the loop takes no line before the wait below.
    ecrivain->demarrer();
    while (!connexion->finie()) {
      std::error_code annule;
      co_await fin.async_wait(asio::redirect_error(asio::use_awaitable, annule));
    }
  }
  arrivees->fermer();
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
