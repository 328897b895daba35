#include "prise.hpp"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <asio/experimental/as_tuple.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace {

using namespace std::chrono_literals;
using Prise = asio::local::stream_protocol::socket;

constexpr std::size_t chemin_max = 103;
constexpr auto delai_connexion = 5s;
constexpr auto pause_premiere = 1ms;  // between two attempts on a full queue, doubling
constexpr auto pause_longue = 32ms;
constexpr auto delai_appel = 360s;
constexpr std::size_t morceau = 8192;
constexpr std::size_t tour_max = 8 * morceau;  // read at most between two looks at the caller
constexpr std::size_t ligne_max = 25'165'824;  // 24 MiB, newline included
constexpr std::size_t lecture_max = ligne_max + 1;

constexpr auto sans_exception = asio::experimental::as_tuple(asio::use_awaitable);

// The connection of one exchange, and whether its deadline has passed. The
// deadline's timer reaches it through a weak link: its handler may run after
// the exchange is over. Whatever way the exchange ends, the connection is
// closed with it; until then the peer must not see the end of our input.
struct Liaison {
  explicit Liaison(const asio::any_io_executor& executeur) : prise(executeur) {}
  ~Liaison() {
    asio::error_code ignoree;
    prise.shutdown(Prise::shutdown_send, ignoree);
    prise.close(ignoree);
  }
  Prise prise;
  bool echue = false;
};

// One attempt at connecting; errno tells why it failed.
bool connecter(Prise& prise, const asio::local::stream_protocol::endpoint& point) {
  asio::error_code erreur;
  prise.open(asio::local::stream_protocol(), erreur);
  if (!erreur) prise.non_blocking(true, erreur);
  if (erreur) {
    errno = erreur.value();
    return false;
  }
  return ::connect(prise.native_handle(), point.data(), point.size()) == 0;
}

// A local socket connects at once or not at all: a listener whose queue is
// full refuses with EAGAIN and gives no sign once room comes back, so the
// attempt is made again after a pause, each pause twice the last, until the
// five seconds are spent.
asio::awaitable<bool> attendre_la_file(Prise& prise,
                                       const asio::local::stream_protocol::endpoint& point,
                                       std::chrono::steady_clock::time_point limite) {
  asio::steady_timer minuterie(prise.get_executor());
  std::chrono::steady_clock::duration pause = pause_premiere;
  for (;;) {
    const auto reste = limite - std::chrono::steady_clock::now();
    if (reste <= reste.zero()) co_return false;
    minuterie.expires_after(std::min(pause, reste));
    co_await minuterie.async_wait(sans_exception);
    pause = std::min<std::chrono::steady_clock::duration>(pause * 2, pause_longue);
    if (::connect(prise.native_handle(), point.data(), point.size()) == 0) co_return true;
    if (errno != EAGAIN) co_return false;
  }
}

// The peer must run under the user that owns our own process.
bool pair_de_ce_compte(Prise& prise) {
  struct stat etat;
  if (::stat("/proc/self", &etat) != 0) return false;
  ucred pair{};
  socklen_t taille = sizeof pair;
  if (::getsockopt(prise.native_handle(), SOL_SOCKET, SO_PEERCRED, &pair, &taille) != 0 ||
      taille != sizeof pair)
    return false;
  return pair.uid == etat.st_uid;
}

// Attendre: the socket is empty for now. Encore: the turn is over, more may
// be there.
enum class Etape { Fini, Attendre, Encore, Echec };

// Sends what the socket takes of `reste` now, without a signal on a closed
// peer.
Etape envoyer(Prise& prise, std::string_view& reste) {
  while (!reste.empty()) {
    const ssize_t n =
        ::send(prise.native_handle(), reste.data(), reste.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Etape::Attendre;
    if (n <= 0) return Etape::Echec;
    reste.remove_prefix(static_cast<std::size_t>(n));
  }
  return Etape::Fini;
}

// Reads what the socket has now, `morceau` bytes at a time and at most `tour`
// in all, into `ligne`, up to the first newline and at most `lecture_max`
// bytes in all. Fini: the line ends with its newline, or the peer stopped, or
// the bound was reached.
Etape recevoir(Prise& prise, std::string& ligne, std::size_t tour) {
  // Every exchange reads on the loop's thread and copies out at once, so one
  // buffer serves them all and nothing is filled before a read.
  thread_local char tampon[morceau];
  for (const std::size_t debut = ligne.size(); ligne.size() - debut < tour;) {
    const std::size_t voulus =
        std::min({morceau, lecture_max - ligne.size(), tour - (ligne.size() - debut)});
    const ssize_t n = ::recv(prise.native_handle(), tampon, voulus, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Etape::Attendre;
    if (n < 0) return Etape::Echec;
    if (n == 0) return Etape::Fini;
    const std::string_view lu(tampon, static_cast<std::size_t>(n));
    const std::size_t nl = lu.find('\n');
    ligne.append(lu.substr(0, nl == std::string_view::npos ? lu.size() : nl + 1));
    if (nl != std::string_view::npos || ligne.size() == lecture_max) return Etape::Fini;
  }
  return Etape::Encore;
}

// The bytes that the socket holds now; none when it cannot tell.
std::size_t octets_en_prise(Prise& prise) {
  int n = 0;
  if (::ioctl(prise.native_handle(), FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<std::size_t>(n);
}

IssueEchange decoder(const std::string& ligne) {
  if (ligne.empty() || ligne.size() > ligne_max || ligne.back() != '\n')
    return ErreurPrise{ErreurPrise::Illisible};
  auto reponse = lire_reponse(std::string_view(ligne).substr(0, ligne.size() - 1));
  if (!reponse) return ErreurPrise{ErreurPrise::Illisible};
  return std::move(*reponse);
}

}  // namespace

std::string_view ErreurPrise::code() const {
  switch (genre) {
    case AppliFermee:
    case CheminTropLong:
      return "APPLI_FERMEE";
    case Illisible:
      return "PRISE_ILLISIBLE";
    case Delai:
      return "DELAI";
    case PriseInconnue:
      return "PRISE_INCONNUE";
  }
  return "PRISE_ILLISIBLE";
}

std::string_view ErreurPrise::texte() const {
  switch (genre) {
    case AppliFermee:
      return "Pelkor Rodor n'est pas ouvert sur ce Mac. Demandez à l'abonné d'ouvrir "
             "l'application Pelkor Rodor (elle se range ensuite dans la barre des menus), puis "
             "réessayez.";
    case CheminTropLong:
      return "Le dossier de l'application Pelkor Rodor a un chemin trop long pour sa prise locale.";
    case Illisible:
      return "L'application Pelkor Rodor a répondu de façon inattendue. Réessayez ; si cela se "
             "reproduit, l'abonné peut redémarrer l'application.";
    case Delai:
      return "L'application Pelkor Rodor n'a pas répondu à temps. Réessayez.";
    case PriseInconnue:
      return "Le programme qui répond à la place d'Pelkor Rodor n'est pas l'application signée : "
             "rien ne lui a été envoyé, pas même le jeton. Prévenez l'abonné.";
  }
  return {};
}

asio::awaitable<IssueEchange> echanger(const std::string& dossier, const Demande& demande,
                                       std::chrono::steady_clock::duration delai,
                                       AvantLecture* avant_lecture) {
  std::string chemin = dossier;
  chemin += "/ia.sock";
  if (chemin.size() > chemin_max) co_return ErreurPrise{ErreurPrise::CheminTropLong};

  // Each await stands alone: GCC 12 mishandles temporaries around co_await.
  const auto limite_connexion = std::chrono::steady_clock::now() + delai_connexion;
  const asio::any_io_executor executeur = co_await asio::this_coro::executor;
  const auto liaison = std::make_shared<Liaison>(executeur);
  Prise& prise = liaison->prise;
  const asio::local::stream_protocol::endpoint point(chemin);
  bool connectee = connecter(prise, point);
  if (!connectee && errno == EAGAIN)
    connectee = co_await attendre_la_file(prise, point, limite_connexion);
  if (!connectee) co_return ErreurPrise{ErreurPrise::AppliFermee};
  if (!pair_de_ce_compte(prise)) co_return ErreurPrise{ErreurPrise::PriseInconnue};

  {
    const std::string ligne = demande.ligne();
    std::string_view reste = ligne;
    for (Etape e; (e = envoyer(prise, reste)) != Etape::Fini;) {
      if (e == Etape::Echec) co_return ErreurPrise{ErreurPrise::AppliFermee};
      co_await prise.async_wait(Prise::wait_write, sans_exception);
    }
  }

  // One timer for the whole wait: on expiry it cancels the wait on the socket.
  const auto limite = std::chrono::steady_clock::now() + delai;
  asio::steady_timer echeance(prise.get_executor(), limite);
  echeance.async_wait([lien = std::weak_ptr<Liaison>(liaison)](asio::error_code erreur) {
    const auto l = lien.lock();
    if (erreur || !l) return;
    l->echue = true;
    l->prise.cancel();
  });
  // Each wait looks at the socket anew, so bytes already there end it at once;
  // waiting first spares a read that would find nothing yet. After a full
  // turn the others run first, then the socket is read again at once: an
  // empty socket then shows, and the reading says it waits on the application.
  std::string ligne;
  const std::function<std::size_t()> en_prise = [&prise] { return octets_en_prise(prise); };
  Etape e = Etape::Attendre;
  for (;;) {
    if (e == Etape::Attendre)
      co_await prise.async_wait(Prise::wait_read, sans_exception);
    else
      co_await asio::post(executeur, asio::use_awaitable);
    if (liaison->echue) break;
    std::size_t tour = tour_max;
    if (avant_lecture) {
      const std::size_t permis = co_await avant_lecture->attendre(limite, en_prise);
      if (permis == 0) break;
      tour = std::min(tour, permis);
    }
    e = recevoir(prise, ligne, tour);
    if (e != Etape::Attendre && e != Etape::Encore) break;
    if (avant_lecture) avant_lecture->apres_lecture(ligne.size(), e == Etape::Attendre);
  }
  if (e == Etape::Attendre || e == Etape::Encore) co_return ErreurPrise{ErreurPrise::Delai};
  if (e == Etape::Echec) co_return ErreurPrise{ErreurPrise::Illisible};
  co_return decoder(ligne);
}

asio::awaitable<IssueEchange> echanger_appel(const std::string& dossier, const Demande& demande,
                                             AvantLecture* avant_lecture) {
  return echanger(dossier, demande, delai_appel, avant_lecture);
}
