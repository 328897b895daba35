// The server plugged into the layer: the layer checks and routes each request,
// the server answers what it offers.
#pragma once

#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "json.hpp"
#include "messages.hpp"
#include "retenue.hpp"

namespace mcp {

struct Requete {
  TexteJson id;  // a string or an integer
  std::string method;
  // Members of params, as the client sent them: those of "tools/call".
  std::optional<TexteJson> name, arguments;
};

// What the layer knows of the request being answered.
struct Contexte {
  Json meta;                             // the request's _meta object, or null
  std::optional<Implementation> client;  // declared at "initialize"
  std::string version;                   // the request's protocol version, empty when none
  bool nouvelle = false;                 // that version expects the newer form of results
  std::shared_ptr<Retenue> retenue;      // what the reading of a reply waits on; may be null
};

class Gestionnaire {
 public:
  virtual ~Gestionnaire() = default;

  // Built afresh each time the layer needs it.
  virtual InfosServeur infos_serveur() const = 0;

  virtual asio::awaitable<std::vector<FicheOutil>> lister_outils(Contexte contexte) = 0;

  // `arguments` is an object when present.
  virtual asio::awaitable<ResultatOutil> appeler_outil(std::string nom,
                                                       std::optional<TexteJson> arguments,
                                                       Contexte contexte) = 0;

  // Every request but "initialize": the tools to the two methods above,
  // everything else to the layer's default answers.
  virtual asio::awaitable<Issue> traiter(Requete requete, Contexte contexte);
};

}  // namespace mcp
