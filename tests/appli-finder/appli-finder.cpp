// appli-finder: the stand-in desktop application on finder.sock, shared by the Dolphin and the
// Nautilus tests. A test starts it as a child process, drives it through its standard input and
// follows what happens on its standard output, one line at a time.
//
//   appli-finder <socket-path> [--uid N]
//
// Start: the test prepares the directories and their modes. The program removes a stale file at
// <socket-path>, binds there (the socket file keeps the mode it is created with), and listens.
// With --uid N it must run as root (else it exits with status 2): it binds as root, so the socket
// file belongs to root, then switches to uid and gid N (setgroups, setgid, setuid) and only then
// listens. The kernel records the peer credentials of a unix stream socket when listen() is
// called, so a client running as root finds a socket file of its own, passes its owner check,
// connects, and then reads uid N with SO_PEERCRED: the test really reaches the peer check.
// When listening, it prints "pret".
//
// Events on standard output, one line each, written at once:
//   connexion K        connection number K (1, 2, ...) was accepted
//   ligne K <text>     a complete line received on K, without its line feed, bytes unchanged
//   fin K              connection K ended from the client's side (closed or reset); a partial
//                      line still in the buffer is dropped
// Each accepted connection gets a send buffer of 8 MiB (root) or as large as the system allows.
// Commands on standard input, one per line (K = 0 means the latest connection):
//   envoie K <text>    write <text> and a line feed on K
//   brut K <hex>       write the bytes given in hexadecimal on K, nothing added
//   rafale K <gen> <n> <taille>   write n pushes on K at once, of the generations <gen> to
//                      <gen>+n-1 in order, each padded by a member "x" to <taille> bytes before
//                      its line feed
//   ferme K            close K (no "fin K" follows)
//   auto <q> <json>    from now on answer every request whose "q" is <q> with
//                      {"id":<its id>,"r":<json>}; <json> is written exactly as given
//   auto pastilles mot=<word>   answer every "pastilles" request with one <word> per path
//   auto <q> non       stop answering <q>
//   quitte             close everything and exit 0; the end of standard input does the same
// Commands already written are carried out before the socket events of the same moment, so an
// answer set just before the test makes its client speak is in place for that request.
// Automatic answers are written right after the request's "ligne" event. The request's "id" is
// repeated as received. Nothing of the client's key order is checked: "id", "q" and "chemins" are
// read by key. A command for an unknown or closed connection, or a malformed command, is reported
// on standard error and otherwise ignored. The socket file is left in place at the end.

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using nlohmann::json;

// Owns one descriptor.
class Descripteur {
 public:
  explicit Descripteur(int fd = -1) : fd_(fd) {}
  Descripteur(Descripteur&& autre) noexcept : fd_(autre.fd_) { autre.fd_ = -1; }
  Descripteur& operator=(Descripteur&& autre) noexcept {
    if (this != &autre) {
      fermer();
      fd_ = autre.fd_;
      autre.fd_ = -1;
    }
    return *this;
  }
  Descripteur(const Descripteur&) = delete;
  Descripteur& operator=(const Descripteur&) = delete;
  ~Descripteur() { fermer(); }
  int get() const { return fd_; }
  void fermer() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct Connexion {
  Descripteur fd;
  std::string recu;      // bytes not yet split into lines
  std::string a_ecrire;  // bytes waiting for the socket to take them
};

// What to answer for one request word.
struct Reponse {
  std::optional<std::string> r;    // the "r" text, as given
  std::optional<std::string> mot;  // for "pastilles": one word per path
};

struct Etat {
  Descripteur ecoute;
  std::map<int, Connexion> connexions;  // by number K
  int derniere = 0;
  std::map<std::string, Reponse> automatiques;
  std::string entree;  // standard input not yet split into lines
  bool fini = false;
};

// Writes one whole line on standard output; the test reads it at once.
void evenement(const std::string& texte) {
  std::string ligne = texte + "\n";
  const char* p = ligne.data();
  size_t reste = ligne.size();
  while (reste > 0) {
    ssize_t n = ::write(STDOUT_FILENO, p, reste);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::_Exit(0);  // the test has gone
    p += n;
    reste -= static_cast<size_t>(n);
  }
}

void plainte(const std::string& texte) {
  std::fprintf(stderr, "appli-finder : %s\n", texte.c_str());
}

[[noreturn]] void echec(const std::string& texte) {
  std::fprintf(stderr, "appli-finder : %s : %s\n", texte.c_str(), std::strerror(errno));
  std::exit(1);
}

std::optional<int> entier(std::string_view texte) {
  int valeur = 0;
  auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
  if (erreur != std::errc{} || fin != texte.data() + texte.size()) return std::nullopt;
  return valeur;
}

std::optional<std::string> depuis_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string octets;
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned valeur = 0;
    auto [fin, erreur] = std::from_chars(hex.data() + i, hex.data() + i + 2, valeur, 16);
    if (erreur != std::errc{} || fin != hex.data() + i + 2) return std::nullopt;
    octets.push_back(static_cast<char>(valeur));
  }
  return octets;
}

Descripteur ecouter(const std::string& chemin, std::optional<int> uid) {
  sockaddr_un adresse{};
  adresse.sun_family = AF_UNIX;
  if (chemin.size() >= sizeof adresse.sun_path) {
    errno = ENAMETOOLONG;
    echec(chemin);
  }
  std::memcpy(adresse.sun_path, chemin.c_str(), chemin.size() + 1);
  ::unlink(chemin.c_str());
  Descripteur fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) echec("socket");
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) echec(chemin);
  if (uid) {
    gid_t groupe = static_cast<gid_t>(*uid);
    if (::setgroups(1, &groupe) != 0 || ::setgid(groupe) != 0 ||
        ::setuid(static_cast<uid_t>(*uid)) != 0)
      echec("changement d'utilisateur");
  }
  if (::listen(fd.get(), 16) != 0) echec("listen");
  return fd;
}

// The number of an open connection named on a command line; 0 names the latest.
std::optional<int> numero_ouvert(const Etat& etat, std::string_view texte) {
  auto k = entier(texte);
  if (!k) return std::nullopt;
  int numero = *k == 0 ? etat.derniere : *k;
  if (!etat.connexions.contains(numero)) return std::nullopt;
  return numero;
}

// The answer for a request line, when one is set for its word.
std::optional<std::string> reponse_automatique(const Etat& etat, const std::string& ligne) {
  json requete = json::parse(ligne, nullptr, false);
  if (!requete.is_object() || !requete.contains("q") || !requete["q"].is_string() ||
      !requete.contains("id"))
    return std::nullopt;
  auto regle = etat.automatiques.find(requete["q"].get<std::string>());
  if (regle == etat.automatiques.end()) return std::nullopt;
  std::string r;
  if (regle->second.mot) {
    size_t n = requete.contains("chemins") && requete["chemins"].is_array()
                   ? requete["chemins"].size()
                   : 0;
    r = json{{"pastilles", json::array_t(n, *regle->second.mot)}}.dump();
  } else {
    r = *regle->second.r;
  }
  return "{\"id\":" + requete["id"].dump() + ",\"r\":" + r + "}\n";
}

void lignes_recues(Etat& etat, int k, Connexion& c) {
  size_t debut = 0;
  for (size_t nl; (nl = c.recu.find('\n', debut)) != std::string::npos; debut = nl + 1) {
    std::string ligne = c.recu.substr(debut, nl - debut);
    evenement("ligne " + std::to_string(k) + " " + ligne);
    if (auto reponse = reponse_automatique(etat, ligne)) c.a_ecrire += *reponse;
  }
  c.recu.erase(0, debut);
}

// Reads what a connection holds; false when it has ended.
bool lire(Etat& etat, int k, Connexion& c) {
  char bloc[65536];
  for (;;) {
    ssize_t n = ::read(c.fd.get(), bloc, sizeof bloc);
    if (n > 0) {
      c.recu.append(bloc, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    bool ouverte = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    lignes_recues(etat, k, c);
    return ouverte;
  }
}

void ecrire(Connexion& c) {
  while (!c.a_ecrire.empty()) {
    ssize_t n = ::send(c.fd.get(), c.a_ecrire.data(), c.a_ecrire.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0) {
      c.a_ecrire.clear();  // the peer has gone; reading will tell
      return;
    }
    c.a_ecrire.erase(0, static_cast<size_t>(n));
  }
}

void accepter(Etat& etat) {
  for (;;) {
    int fd = ::accept4(etat.ecoute.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    // A large send buffer lets a test have a long line wait whole on the client's side before
    // the client reads; only root may pass the system's ceiling.
    const int taille = 8 << 20;
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &taille, sizeof taille) != 0)
      ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &taille, sizeof taille);
    int k = ++etat.derniere;
    etat.connexions[k].fd = Descripteur(fd);
    evenement("connexion " + std::to_string(k));
  }
}

// n push lines of consecutive generations from premiere, each of exactly taille bytes before its
// line feed; arguments holds the three numbers.
std::optional<std::string> rafale(std::string_view arguments) {
  int nombres[3];
  for (int& nombre : nombres) {
    auto espace = std::min(arguments.find(' '), arguments.size());
    auto lu = entier(arguments.substr(0, espace));
    if (!lu || *lu < 0) return std::nullopt;
    nombre = *lu;
    arguments.remove_prefix(std::min(espace + 1, arguments.size()));
  }
  const auto [premiere, n, taille] = nombres;
  if (!arguments.empty()) return std::nullopt;
  std::string lignes;
  for (int gen = premiere; gen < premiere + n; ++gen) {
    std::string debut = "{\"gen\":" + std::to_string(gen) + ",\"x\":\"";
    if (debut.size() + 2 > size_t(taille)) return std::nullopt;
    lignes += debut + std::string(size_t(taille) - debut.size() - 2, 'a') + "\"}\n";
  }
  return lignes;
}

void regle_automatique(Etat& etat, std::string_view reste) {
  auto espace = reste.find(' ');
  if (espace == std::string_view::npos || espace == 0) return plainte("auto sans réponse");
  std::string q(reste.substr(0, espace));
  std::string_view valeur = reste.substr(espace + 1);
  if (valeur == "non") {
    etat.automatiques.erase(q);
  } else if (q == "pastilles" && valeur.starts_with("mot=")) {
    etat.automatiques[q] = Reponse{std::nullopt, std::string(valeur.substr(4))};
  } else {
    etat.automatiques[q] = Reponse{std::string(valeur), std::nullopt};
  }
}

void commande(Etat& etat, std::string_view ligne) {
  auto espace = ligne.find(' ');
  std::string_view mot = ligne.substr(0, espace);
  std::string_view reste = espace == std::string_view::npos ? "" : ligne.substr(espace + 1);
  if (mot == "quitte") {
    etat.fini = true;
    return;
  }
  if (mot == "auto") return regle_automatique(etat, reste);
  auto espace2 = reste.find(' ');
  std::string_view numero = reste.substr(0, espace2);
  std::string_view texte = espace2 == std::string_view::npos ? "" : reste.substr(espace2 + 1);
  auto k = numero_ouvert(etat, numero);
  if (!k) return plainte("pas de connexion " + std::string(numero));
  Connexion& c = etat.connexions.at(*k);
  if (mot == "envoie") {
    c.a_ecrire.append(texte).push_back('\n');
  } else if (mot == "brut") {
    auto octets = depuis_hex(texte);
    if (!octets) return plainte("hexadécimal invalide");
    c.a_ecrire += *octets;
  } else if (mot == "rafale") {
    auto lignes = rafale(texte);
    if (!lignes) return plainte("rafale : <gen> <n> <taille> attendus");
    c.a_ecrire += *lignes;
  } else if (mot == "ferme") {
    etat.connexions.erase(*k);
  } else {
    plainte("commande inconnue : " + std::string(mot));
  }
}

// Takes every command already written: the test may have set an answer just before it made the
// client speak, and that answer must be in place when the request is read.
void lire_commandes(Etat& etat) {
  pollfd entree{STDIN_FILENO, POLLIN, 0};
  while (!etat.fini && ::poll(&entree, 1, 0) > 0) {
    char bloc[65536];
    ssize_t n = ::read(STDIN_FILENO, bloc, sizeof bloc);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      etat.fini = true;
      return;
    }
    etat.entree.append(bloc, static_cast<size_t>(n));
    size_t debut = 0;
    for (size_t nl; !etat.fini && (nl = etat.entree.find('\n', debut)) != std::string::npos;
         debut = nl + 1)
      commande(etat, std::string_view(etat.entree).substr(debut, nl - debut));
    etat.entree.erase(0, debut);
  }
}

void tourner(Etat& etat) {
  while (!etat.fini) {
    std::vector<pollfd> attente{{STDIN_FILENO, POLLIN, 0}, {etat.ecoute.get(), POLLIN, 0}};
    std::vector<int> numeros;
    for (auto& [k, c] : etat.connexions) {
      ecrire(c);
      short voulu = POLLIN;
      if (!c.a_ecrire.empty()) voulu |= POLLOUT;
      attente.push_back({c.fd.get(), voulu, 0});
      numeros.push_back(k);
    }
    if (::poll(attente.data(), attente.size(), -1) < 0) {
      if (errno == EINTR) continue;
      echec("poll");
    }
    lire_commandes(etat);
    for (size_t i = 0; i < numeros.size() && !etat.fini; ++i) {
      auto trouvee = etat.connexions.find(numeros[i]);
      short arrive = attente[i + 2].revents;
      if (arrive == 0 || trouvee == etat.connexions.end()) continue;  // closed by a command
      Connexion& c = trouvee->second;
      if (arrive & POLLOUT) ecrire(c);
      if ((arrive & (POLLIN | POLLHUP | POLLERR)) && !lire(etat, numeros[i], c)) {
        etat.connexions.erase(trouvee);
        evenement("fin " + std::to_string(numeros[i]));
      }
    }
    if (attente[1].revents & POLLIN) accepter(etat);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  std::optional<int> uid;
  if (argc == 4 && std::string_view(argv[2]) == "--uid") {
    uid = entier(argv[3]);
    if (!uid || *uid < 0) {
      plainte("--uid attend un nombre");
      return 2;
    }
    if (::geteuid() != 0) {
      plainte("--uid demande de tourner en root");
      return 2;
    }
  } else if (argc != 2) {
    plainte("usage : appli-finder <prise> [--uid N]");
    return 2;
  }
  Etat etat;
  etat.ecoute = ecouter(argv[1], uid);
  evenement("pret");
  tourner(etat);
  return 0;
}
