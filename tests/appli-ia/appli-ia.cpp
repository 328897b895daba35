// appli-ia: a stand-in for the desktop application on ia.sock, for the tests,
// the benchmarks and the demo of the relay.
//
//   appli-ia [--dossier DIR] [--script FICHIER] [--journal FICHIER]
//            [--evenements FICHIER] [--fermer-sans-lire] [--lire-apres MS]
//            [--file-attente N] [--accepter-apres MS] [--autre-uid]
//
// It listens on DIR/ia.sock (DIR defaults to $XDG_DATA_HOME/rodor.pelkor.bureau,
// else ~/.local/share/rodor.pelkor.bureau; created when missing, a stale socket
// replaced), writes "pret" and a newline on standard output once it listens, and
// serves any number of connections at once until it is killed.
//
// --journal   appends every request line it receives (without its newline),
//             one line per request.
// --evenements appends one word per connection once it ends:
//             "vide" (closed before a whole request line), "fin-avant-reponse"
//             (the relay shut its writing side before the answer left),
//             "fin-apres-reponse" (it did so only after the answer); and
//             "partie" once the relay has taken the first part of a split
//             answer.
// --fermer-sans-lire closes every connection as soon as it is accepted.
// --lire-apres MS waits MS milliseconds after each accept before it reads.
// --file-attente N listens with a queue of N pending connections (the
//             system's largest by default).
// --accepter-apres MS waits MS milliseconds before each accept, so that
//             connections wait in the queue.
// --autre-uid binds the socket, then switches to user and group 65534 before it
//             listens, so that the relay sees a peer of another user; it needs
//             root and stops with status 77 otherwise.
//
// The script chooses the answer by the request's tool name ("appel"."outil"),
// "-" for a request without "appel" (the tool list), "*" for any request. One
// rule a line, "CLE ACTION [PARAMETRES]"; the first rule whose key fits wins;
// blank lines and lines starting with "#" are skipped. Actions:
//   ligne TEXTE       TEXTE and a newline, then waits for the relay to close
//   brut TEXTE        TEXTE with the escapes \n \r \t \\ \xHH, as is, then closes
//   geante N          a valid reply {"ok":true,"texte":"aaa…"} of exactly N bytes,
//                     newline included (N at least 23), then waits
//   resultat N        a success whose one text block is "aaa…", of exactly N
//                     bytes, newline included (N at least 81), then waits
//   morceaux N MS TEXTE  TEXTE and a newline, N bytes at a time, MS milliseconds
//                     apart, then waits
//   scinder N PAUSE ACTION  the line that ACTION (ligne, geante or resultat)
//                     would write, its first N bytes, then after PAUSE (MS
//                     milliseconds, or "signal": until the stand-in gets
//                     SIGUSR1) the rest, then waits
//   muet              no answer; waits for the relay to close
//   fermer            closes without answering
//   delai MS ACTION…  waits MS milliseconds, then does ACTION
// Without a fitting rule: the tool list answers the twelve tool names, each tool
// of the catalogue a success whose structure and text are its example result,
// any other tool the refusal OUTIL_INCONNU.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <nlohmann/json.hpp>

#include "catalogue.hpp"

namespace {

using Prise = asio::local::stream_protocol::socket;
using asio::experimental::awaitable_operators::operator||;
constexpr auto sans_exception = asio::experimental::as_tuple(asio::use_awaitable);
constexpr std::size_t requete_max = 64u << 20;

struct Regle {
  std::string cle;
  std::string action;  // the action and its parameters
};

struct Reglages {
  std::string dossier;
  std::vector<Regle> script;
  int journal = -1;
  int evenements = -1;
  bool fermer_sans_lire = false;
  long lire_apres_ms = 0;
  int file_attente = asio::socket_base::max_listen_connections;
  long accepter_apres_ms = 0;
  bool autre_uid = false;
};

Reglages reglages;

// Never expires: the answers split on "signal" wait on it, and SIGUSR1
// cancels it, which lets every one of them go on.
std::optional<asio::steady_timer> porte;

[[noreturn]] void mourir(const std::string& message, int statut = 1) {
  std::cerr << "appli-ia : " << message << '\n';
  std::exit(statut);
}

void ajouter(int fd, std::string ligne) {
  if (fd < 0) return;
  ligne += '\n';
  // One write per line: O_APPEND keeps concurrent connections' lines whole.
  if (::write(fd, ligne.data(), ligne.size()) != static_cast<ssize_t>(ligne.size()))
    mourir("écriture impossible");
}

std::string dossier_par_defaut() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "") + "/.local/share";
  }
  return base + "/rodor.pelkor.bureau";
}

std::vector<Regle> lire_script(const std::string& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  if (!f) mourir("script illisible : " + chemin);
  std::vector<Regle> regles;
  for (std::string ligne; std::getline(f, ligne);) {
    if (ligne.empty() || ligne[0] == '#') continue;
    const auto espace = ligne.find(' ');
    if (espace == std::string::npos) mourir("règle sans action : " + ligne);
    regles.push_back({ligne.substr(0, espace), ligne.substr(espace + 1)});
  }
  return regles;
}

std::string sans_echappements(std::string_view s) {
  std::string sortie;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      sortie += s[i];
      continue;
    }
    switch (s[++i]) {
      case 'n':
        sortie += '\n';
        break;
      case 'r':
        sortie += '\r';
        break;
      case 't':
        sortie += '\t';
        break;
      case 'x':
        if (i + 2 >= s.size()) mourir("\\x incomplet");
        sortie += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
        i += 2;
        break;
      default:
        sortie += s[i];
    }
  }
  return sortie;
}

std::string reponse_par_defaut(const std::optional<std::string>& outil) {
  using nlohmann::json;
  const auto catalogue = outils();
  if (!outil) {
    json noms = json::array();
    for (const auto& o : catalogue) noms.push_back(std::string(o.nom));
    return json{{"ok", true}, {"outils", noms}}.dump();
  }
  for (const auto& o : catalogue) {
    if (o.nom != *outil) continue;
    const std::string texte(o.exemple_resultat);
    json resultat = {{"erreur", false},
                     {"contenu", json::array({{{"genre", "texte"}, {"texte", texte}}})},
                     {"structure", json::parse(texte)}};
    return json{{"ok", true}, {"resultat", resultat}}.dump();
  }
  return R"({"ok":false,"code":"OUTIL_INCONNU","texte":"Outil inconnu de l'application."})";
}

// The tool named by a request line: nothing for a request without a call.
std::optional<std::string> outil_de(std::string_view ligne) {
  const auto j = nlohmann::json::parse(ligne, nullptr, false);
  if (j.is_object() && j.contains("appel") && j["appel"].is_object() &&
      j["appel"].contains("outil") && j["appel"]["outil"].is_string())
    return j["appel"]["outil"].get<std::string>();
  return std::nullopt;
}

std::string action_pour(const std::optional<std::string>& outil) {
  for (const auto& r : reglages.script)
    if (r.cle == "*" || (outil ? r.cle == *outil : r.cle == "-")) return r.action;
  return "ligne " + reponse_par_defaut(outil);
}

// Reads and drops everything until the relay closes its writing side.
asio::awaitable<void> attendre_fin(Prise& prise) {
  char tampon[8192];
  for (;;) {
    const auto [e, n] = co_await prise.async_read_some(asio::buffer(tampon), sans_exception);
    if (e) co_return;
  }
}

// False when the relay no longer takes them.
asio::awaitable<bool> ecrire(Prise& prise, std::string_view octets) {
  const auto [e, n] = co_await asio::async_write(prise, asio::buffer(octets), sans_exception);
  co_return !e;
}

// "N MS TEXTE": TEXTE and a newline in pieces of N bytes, MS milliseconds apart.
asio::awaitable<bool> ecrire_par_morceaux(Prise& prise, std::string_view parametres) {
  const auto espace = parametres.find(' ');
  const auto espace2 = parametres.find(' ', espace + 1);
  if (espace2 == std::string_view::npos) mourir("morceaux N MS TEXTE");
  const std::size_t n = std::stoull(std::string(parametres.substr(0, espace)));
  const long ms = std::stol(std::string(parametres.substr(espace + 1, espace2 - espace - 1)));
  if (n == 0) mourir("morceaux : au moins 1 octet");
  const std::string ligne = std::string(parametres.substr(espace2 + 1)) + '\n';
  asio::steady_timer minuterie(prise.get_executor());
  for (std::size_t i = 0; i < ligne.size(); i += n) {
    if (i > 0) {
      minuterie.expires_after(std::chrono::milliseconds(ms));
      co_await minuterie.async_wait(sans_exception);
    }
    const bool ecrit = co_await ecrire(prise, std::string_view(ligne).substr(i, n));
    if (!ecrit) co_return false;
  }
  co_return true;
}

// `tete`, as many "a" as make `taille` bytes in all, and `queue`.
std::string ligne_de_taille(std::string_view tete, std::string_view queue,
                            std::string_view taille) {
  const std::size_t n = std::stoull(std::string(taille));
  if (n < tete.size() + queue.size())
    mourir("au moins " + std::to_string(tete.size() + queue.size()) + " octets");
  return std::string(tete) + std::string(n - tete.size() - queue.size(), 'a') + std::string(queue);
}

// The word of an action, and its parameters.
std::pair<std::string_view, std::string_view> decouper(std::string_view action) {
  const auto espace = action.find(' ');
  return {action.substr(0, espace),
          espace == std::string_view::npos ? "" : action.substr(espace + 1)};
}

// The line that an action writes whole: "ligne", "geante" or "resultat".
std::optional<std::string> ligne_de(std::string_view action) {
  const auto [mot, reste] = decouper(action);
  if (mot == "ligne") return std::string(reste) + '\n';
  if (mot == "geante") return ligne_de_taille(R"({"ok":true,"texte":")", "\"}\n", reste);
  if (mot == "resultat")
    return ligne_de_taille(
        R"({"ok":true,"resultat":{"erreur":false,"contenu":[{"genre":"texte","texte":")",
        "\"}]}}\n", reste);
  return std::nullopt;
}

// "N PAUSE ACTION": the first N bytes of ACTION's line, the pause, the rest.
asio::awaitable<bool> ecrire_en_deux(Prise& prise, std::string_view parametres) {
  const auto [n, suite] = decouper(parametres);
  const auto [pause, action] = decouper(suite);
  const auto ligne = ligne_de(action);
  if (!ligne) mourir("scinder N PAUSE ligne|geante|resultat …");
  const std::size_t coupure = std::min<std::size_t>(std::stoull(std::string(n)), ligne->size());
  const bool ecrit = co_await ecrire(prise, std::string_view(*ligne).substr(0, coupure));
  if (!ecrit) co_return false;
  ajouter(reglages.evenements, "partie");
  asio::steady_timer minuterie(prise.get_executor());
  if (pause == "signal") {
    co_await porte->async_wait(sans_exception);
  } else {
    minuterie.expires_after(std::chrono::milliseconds(std::stol(std::string(pause))));
    co_await minuterie.async_wait(sans_exception);
  }
  co_return co_await ecrire(prise, std::string_view(*ligne).substr(coupure));
}

// Plays one action and records, as an event, whether the relay closed before
// the answer or after it.
asio::awaitable<void> jouer(Prise& prise, std::string_view action) {
  const auto [mot, reste] = decouper(action);
  if (mot == "delai") {
    const auto fin_nombre = reste.find(' ');
    const long ms = std::stol(std::string(reste.substr(0, fin_nombre)));
    asio::steady_timer minuterie(prise.get_executor(), std::chrono::milliseconds(ms));
    // The relay must keep its writing side open while it waits for the answer.
    const auto issue = co_await (minuterie.async_wait(sans_exception) || attendre_fin(prise));
    if (issue.index() == 1) {
      ajouter(reglages.evenements, "fin-avant-reponse");
      co_return;
    }
    co_await jouer(prise, fin_nombre == std::string_view::npos ? "" : reste.substr(fin_nombre + 1));
    co_return;
  }
  if (mot == "fermer") co_return;
  if (mot == "brut") {
    co_await ecrire(prise, sans_echappements(reste));
    co_return;
  }
  if (mot == "muet") {
    co_await attendre_fin(prise);
    ajouter(reglages.evenements, "fin-avant-reponse");
    co_return;
  }
  if (mot == "morceaux" || mot == "scinder") {
    bool ecrit;
    if (mot == "morceaux")
      ecrit = co_await ecrire_par_morceaux(prise, reste);
    else
      ecrit = co_await ecrire_en_deux(prise, reste);
    if (!ecrit) co_return;
    co_await attendre_fin(prise);
    ajouter(reglages.evenements, "fin-apres-reponse");
    co_return;
  }
  auto ligne = ligne_de(action);
  if (!ligne) mourir("action inconnue : " + std::string(action));
  co_await ecrire(prise, *ligne);
  ligne.reset();
  co_await attendre_fin(prise);
  ajouter(reglages.evenements, "fin-apres-reponse");
}

asio::awaitable<void> servir(Prise prise) {
  if (reglages.fermer_sans_lire) co_return;
  if (reglages.lire_apres_ms > 0) {
    asio::steady_timer minuterie(prise.get_executor(),
                                 std::chrono::milliseconds(reglages.lire_apres_ms));
    co_await minuterie.async_wait(sans_exception);
  }
  std::string requete;
  std::size_t nl;
  for (;;) {
    char tampon[8192];
    const auto [e, n] = co_await prise.async_read_some(asio::buffer(tampon), sans_exception);
    // Only the new bytes are searched: a large request stays linear.
    const std::size_t deja = requete.size();
    requete.append(tampon, n);
    if ((nl = requete.find('\n', deja)) != std::string::npos) break;
    if (e || requete.size() > requete_max) {
      ajouter(reglages.evenements, "vide");
      co_return;
    }
  }
  requete.resize(nl);
  ajouter(reglages.journal, requete);
  co_await jouer(prise, action_pour(outil_de(requete)));
}

asio::awaitable<void> accepter(asio::local::stream_protocol::acceptor& accepteur) {
  asio::steady_timer minuterie(accepteur.get_executor());
  for (;;) {
    if (reglages.accepter_apres_ms > 0) {
      minuterie.expires_after(std::chrono::milliseconds(reglages.accepter_apres_ms));
      co_await minuterie.async_wait(sans_exception);
    }
    auto [e, prise] = co_await accepteur.async_accept(sans_exception);
    if (e) continue;
    asio::co_spawn(accepteur.get_executor(), servir(std::move(prise)), asio::detached);
  }
}

int ouvrir_fichier(const char* chemin) {
  const int fd = ::open(chemin, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) mourir(std::string("ouverture impossible : ") + chemin);
  return fd;
}

void lire_options(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view o = argv[i];
    const auto valeur = [&] {
      if (i + 1 == argc) mourir("valeur manquante après " + std::string(o), 2);
      return argv[++i];
    };
    if (o == "--dossier")
      reglages.dossier = valeur();
    else if (o == "--script")
      reglages.script = lire_script(valeur());
    else if (o == "--journal")
      reglages.journal = ouvrir_fichier(valeur());
    else if (o == "--evenements")
      reglages.evenements = ouvrir_fichier(valeur());
    else if (o == "--fermer-sans-lire")
      reglages.fermer_sans_lire = true;
    else if (o == "--lire-apres")
      reglages.lire_apres_ms = std::stol(valeur());
    else if (o == "--file-attente")
      reglages.file_attente = std::stoi(valeur());
    else if (o == "--accepter-apres")
      reglages.accepter_apres_ms = std::stol(valeur());
    else if (o == "--autre-uid")
      reglages.autre_uid = true;
    else
      mourir("option inconnue : " + std::string(o), 2);
  }
  if (reglages.dossier.empty()) reglages.dossier = dossier_par_defaut();
}

void devenir_nobody() {
  constexpr uid_t nobody = 65534;
  if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
    mourir("changement d'utilisateur impossible");
}

}  // namespace

int main(int argc, char** argv) {
  lire_options(argc, argv);
  if (reglages.autre_uid && ::geteuid() != 0) mourir("--autre-uid demande root", 77);
  ::mkdir(reglages.dossier.c_str(), 0700);
  const std::string chemin = reglages.dossier + "/ia.sock";
  ::unlink(chemin.c_str());

  asio::io_context contexte(1);
  asio::local::stream_protocol::acceptor accepteur(contexte);
  asio::error_code e;
  accepteur.open(asio::local::stream_protocol(), e);
  if (!e) accepteur.bind(asio::local::stream_protocol::endpoint(chemin), e);
  if (e) mourir("écoute impossible sur " + chemin + " : " + e.message());
  // The peer's credentials are those of the listening socket at listen().
  if (reglages.autre_uid) devenir_nobody();
  accepteur.listen(reglages.file_attente, e);
  if (e) mourir("écoute impossible sur " + chemin + " : " + e.message());

  asio::co_spawn(contexte, accepter(accepteur), asio::detached);
  porte.emplace(contexte, asio::steady_timer::time_point::max());
  asio::signal_set signaux(contexte, SIGUSR1);
  const std::function<void(asio::error_code, int)> ouvrir = [&](asio::error_code e, int) {
    if (e) return;
    porte->cancel();
    signaux.async_wait(ouvrir);
  };
  signaux.async_wait(ouvrir);
  std::cout << "pret" << std::endl;
  contexte.run();
}
