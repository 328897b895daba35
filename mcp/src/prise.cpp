#include "prise.hpp"

#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

namespace {

using namespace std::chrono_literals;
using asio::experimental::awaitable_operators::operator||;
using Prise = asio::local::stream_protocol::socket;

constexpr std::size_t chemin_max = 103;
constexpr auto delai_connexion = 5s;
constexpr auto pause_premiere = 1ms;  // between two attempts on a full queue, doubling
constexpr auto pause_longue = 32ms;
constexpr auto delai_appel = 360s;
constexpr std::size_t morceau = 8192;
constexpr std::size_t ligne_max = 25'165'824;  // 24 MiB, newline included
constexpr std::size_t lecture_max = ligne_max + 1;

constexpr auto sans_exception = asio::experimental::as_tuple(asio::use_awaitable);

// Connects within five seconds. A local socket connects at once or not at
// all: a listener whose queue is full refuses with EAGAIN and gives no sign
// once room comes back, so the attempt is made again after a pause, each
// pause twice the last, until the five seconds are spent.
asio::awaitable<bool> connecter(Prise& prise, const std::string& chemin) {
  const auto limite = std::chrono::steady_clock::now() + delai_connexion;
  asio::error_code erreur;
  prise.open(asio::local::stream_protocol(), erreur);
  if (!erreur) prise.non_blocking(true, erreur);
  if (erreur) co_return false;
  const asio::local::stream_protocol::endpoint point(chemin);
  std::chrono::steady_clock::duration pause = pause_premiere;
  for (;;) {
    if (::connect(prise.native_handle(), point.data(), point.size()) == 0) co_return true;
    if (errno != EAGAIN) co_return false;
    const auto reste = limite - std::chrono::steady_clock::now();
    if (reste <= reste.zero()) co_return false;
    asio::steady_timer minuterie(prise.get_executor(), std::min(pause, reste));
    co_await minuterie.async_wait(sans_exception);
    pause = std::min<std::chrono::steady_clock::duration>(pause * 2, pause_longue);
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

// Reads up to the first newline, at most `lecture_max` bytes, `morceau` at a
// time. The line is empty on a read error; otherwise it ends with the newline
// unless the peer stopped or the bound was reached before one.
asio::awaitable<std::string> lire_ligne(Prise& prise) {
  std::string ligne;
  for (;;) {
    const std::size_t deja = ligne.size();
    ligne.resize(deja + std::min(morceau, lecture_max - deja));
    const auto [erreur, lus] = co_await prise.async_read_some(
        asio::buffer(ligne.data() + deja, ligne.size() - deja), sans_exception);
    ligne.resize(deja + lus);
    if (const auto nl = ligne.find('\n', deja); nl != std::string::npos) {
      ligne.resize(nl + 1);
      co_return ligne;
    }
    if (erreur == asio::error::eof || ligne.size() == lecture_max) co_return ligne;
    if (erreur) co_return std::string();
  }
}

asio::awaitable<IssueEchange> attendre_reponse(Prise& prise,
                                               std::chrono::steady_clock::duration delai) {
  asio::steady_timer minuterie(prise.get_executor(), delai);
  auto issue = co_await (lire_ligne(prise) || minuterie.async_wait(sans_exception));
  if (issue.index() == 1) co_return ErreurPrise{ErreurPrise::Delai};
  std::string& ligne = std::get<0>(issue);
  if (ligne.empty() || ligne.size() > ligne_max || ligne.back() != '\n')
    co_return ErreurPrise{ErreurPrise::Illisible};
  auto reponse = lire_reponse(std::string_view(ligne).substr(0, ligne.size() - 1));
  if (!reponse) co_return ErreurPrise{ErreurPrise::Illisible};
  co_return std::move(*reponse);
}

// Closes the connection whatever way the exchange ends; until then the
// peer must not see the end of our input.
struct Fermeture {
  Prise& prise;
  ~Fermeture() {
    asio::error_code ignoree;
    prise.shutdown(Prise::shutdown_send, ignoree);
    prise.close(ignoree);
  }
};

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
                                       std::chrono::steady_clock::duration delai) {
  const std::string chemin = dossier + "/ia.sock";
  if (chemin.size() > chemin_max) co_return ErreurPrise{ErreurPrise::CheminTropLong};

  Prise prise(co_await asio::this_coro::executor);
  Fermeture fermeture{prise};
  if (!co_await connecter(prise, chemin)) co_return ErreurPrise{ErreurPrise::AppliFermee};
  if (!pair_de_ce_compte(prise)) co_return ErreurPrise{ErreurPrise::PriseInconnue};

  {
    const std::string ligne = demande.ligne();
    const auto [erreur, envoyes] =
        co_await asio::async_write(prise, asio::buffer(ligne), sans_exception);
    if (erreur || envoyes != ligne.size()) co_return ErreurPrise{ErreurPrise::AppliFermee};
  }
  co_return co_await attendre_reponse(prise, delai);
}

asio::awaitable<IssueEchange> echanger_appel(const std::string& dossier, const Demande& demande) {
  return echanger(dossier, demande, delai_appel);
}
