// pelkor-mcp run as an MCP server for a test: lines written on its standard
// input, its answers read one by one, its end and its status.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json.hpp"

class SessionMcp {
 public:
  // How the server finds its standard output: as a pipe is made, or left
  // non-blocking by its parent.
  enum class Sortie { Bloquante, NonBloquante };

  // `env` is added to the test's environment; nullopt removes a variable.
  explicit SessionMcp(const std::map<std::string, std::optional<std::string>>& env,
                      Sortie sortie = Sortie::Bloquante);
  ~SessionMcp();
  SessionMcp(const SessionMcp&) = delete;
  SessionMcp& operator=(const SessionMcp&) = delete;

  // May run on a thread of its own while another one reads the answers.
  void envoyer(std::string_view ligne);
  // Bytes written on the server's input that it has not read yet.
  std::size_t octets_non_lus() const;
  // Bytes the server wrote that the test has not read yet.
  std::size_t octets_en_sortie() const;
  pid_t pid() const { return pid_; }
  // The next answer line without its newline; empty at the end of the output
  // or after 30 s without one.
  std::string lire();
  // The next answer, decoded.
  Json lire_json();
  // The answer of the request `id`, keeping the others for later.
  Json reponse(const Json& id);

  // "initialize" and "notifications/initialized"; the answer to "initialize".
  Json initialiser(std::string_view client_info = R"({"name":"essai","version":"1.2"})");

  // Closes the input and waits for the end: the status (128 + signal when
  // killed), and what was written on standard error.
  int terminer();
  const std::string& erreurs() const { return erreurs_; }

 private:
  pid_t pid_ = -1;
  int entree_ = -1, sortie_ = -1, erreurs_fd_ = -1;
  std::string recu_, erreurs_;
  std::map<std::string, Json> en_attente_;
  int statut_ = -1;
};

std::string requete(const Json& id, std::string_view methode, const Json& params = Json::object());
