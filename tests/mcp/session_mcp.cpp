/*
 * Runs the PELKOR_MCP program as a child over three pipes and exchanges newline-ended JSON-RPC
 * lines with it. reponse keeps answers read for other ids in en_attente_, keyed by their compact
 * id, so that later calls find them. terminer closes the input, drains standard error and reaps
 * the child into statut_. The destructor kills and reaps a child that was never ended.
 */
#include "session_mcp.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "processus.hpp"
#include "sortie.hpp"

SessionMcp::SessionMcp(const std::map<std::string, std::optional<std::string>>& env, Sortie mode) {
  int entree[2], sortie[2], erreurs[2];
  // The parent closes its copies of the child's ends below, so a read on sortie_ sees end of file
  // once the server exits.
  if (::pipe2(entree, O_CLOEXEC) || ::pipe2(sortie, O_CLOEXEC) || ::pipe2(erreurs, O_CLOEXEC))
    std::abort();
  // The flag belongs to the pipe's writing end, which the child shares.
  if (mode == Sortie::NonBloquante && ::fcntl(sortie[1], F_SETFL, O_NONBLOCK) != 0) std::abort();
  pid_ = demarrer({PELKOR_MCP}, environnement(env), entree[0], sortie[1], erreurs[1]);
  ::close(entree[0]);
  ::close(sortie[1]);
  ::close(erreurs[1]);
  entree_ = entree[1];
  sortie_ = sortie[0];
  erreurs_fd_ = erreurs[0];
}

SessionMcp::~SessionMcp() {
  // statut_ stays -1 until terminer has reaped the child, so a live server is killed and reaped
  // here; entree_ is only ever closed through terminer.
  if (statut_ < 0) {
    ::kill(pid_, SIGKILL);
    terminer();
  }
  ::close(sortie_);
  ::close(erreurs_fd_);
}

void SessionMcp::envoyer(std::string_view ligne) {
  std::string l(ligne);
  l += '\n';
  ecrire_tout(entree_, l);  // a server that has gone shows in what is read next
}

std::size_t SessionMcp::octets_non_lus() const {
  int n = 0;
  return ::ioctl(entree_, FIONREAD, &n) == 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t SessionMcp::octets_en_sortie() const {
  int n = 0;
  return ::ioctl(sortie_, FIONREAD, &n) == 0 ? static_cast<std::size_t>(n) : 0;
}

std::string SessionMcp::lire() {
  return ligne_suivante(sortie_, recu_, 30000);
}

Json SessionMcp::lire_json() {
  const std::string ligne = lire();
  // Parsing without exceptions turns an empty line, from end of output or a timeout, or bad JSON
  // into null.
  Json v = Json::parse(ligne, nullptr, false);
  return v.is_discarded() ? Json(nullptr) : v;
}

Json SessionMcp::reponse(const Json& id) {
  const std::string cle = en_compact(id);
  for (;;) {
    // For example, reponse(2) looks for the key "2"; an answer with id "init" read meanwhile is
    // stored under "\"init\"", and one without id under "null".
    if (auto it = en_attente_.find(cle); it != en_attente_.end()) {
      Json r = std::move(it->second);
      en_attente_.erase(it);
      return r;
    }
    Json r = lire_json();
    if (!r.is_object()) return nullptr;
    const std::string son_id = en_compact(r.value("id", Json(nullptr)));
    en_attente_[son_id] = std::move(r);
  }
}

Json SessionMcp::initialiser(std::string_view client_info) {
  envoyer(R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"protocolVersion":)"
          R"("2025-06-18","capabilities":{},"clientInfo":)" +
          std::string(client_info) + "}}");
  Json r = reponse("init");
  envoyer(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  return r;
}

int SessionMcp::terminer() {
  if (statut_ >= 0) return statut_;
  ::close(entree_);
  entree_ = -1;
  char tampon[4096];
  // This reads until end of file, so it waits for the server to close its standard error.
  for (ssize_t n; (n = ::read(erreurs_fd_, tampon, sizeof tampon)) > 0;)
    erreurs_.append(tampon, static_cast<size_t>(n));
  statut_ = attendre(pid_);
  return statut_;
}

std::string requete(const Json& id, std::string_view methode, const Json& params) {
  return en_compact(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", methode}, {"params", params}});
}
