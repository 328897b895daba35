/*
 * Routes each request by its method name. Tool calls and tool listing go to the server's virtual
 * methods. Ping, discovery, completion and three listing methods for capabilities not offered get
 * fixed answers built here. Any other method becomes an unknown-method error whose message is the
 * method name.
 */
#include "gestionnaire.hpp"

#include <array>

namespace mcp {

namespace {

// -32601 is JSON-RPC's code for an unknown method; it carries the method name as its message and
// no data.
ErreurRpc inconnue(std::string_view methode) {
  return ErreurRpc{-32601, std::string(methode), std::nullopt};
}

// Methods of capabilities the layer does not offer: an empty list, no cursor.
std::optional<Json> liste_vide(std::string_view methode) {
  static constexpr std::array<std::pair<std::string_view, const char*>, 3> listes = {{
      {"prompts/list", "prompts"},
      {"resources/list", "resources"},
      {"resources/templates/list", "resourceTemplates"},
  }};
  for (const auto& [m, cle] : listes)
    if (m == methode) return Json{{cle, Json::array()}};
  return std::nullopt;
}

}  // namespace

asio::awaitable<Issue> Gestionnaire::traiter(Requete requete, Contexte contexte) {
  const std::string& m = requete.method;
  if (m == "tools/call") {
    std::optional<std::string> nom = requete.name ? requete.name->chaine() : std::nullopt;
    // A name that is absent, or that chaine() yields nothing for, fails with invalid params before
    // the server is reached.
    if (!nom) co_return parametres_invalides();
    std::optional<TexteJson> arguments;
    // Absent or JSON null arguments reach the server as nothing, and any other non-object is
    // refused, so appeler_outil only ever sees an object.
    if (requete.arguments && !requete.arguments->est_nul()) {
      if (!requete.arguments->est_objet()) co_return parametres_invalides();
      arguments = std::move(requete.arguments);
    }
    // Each await stands alone: GCC 12 mishandles temporaries around co_await.
    ResultatOutil resultat =
        co_await appeler_outil(std::move(*nom), std::move(arguments), std::move(contexte));
    co_return Retour{std::move(resultat)};
  }
  if (m == "tools/list") {
    std::vector<FicheOutil> fiches = co_await lister_outils(std::move(contexte));
    co_return Retour{ListeOutils{std::move(fiches)}};
  }
  if (m == "ping") {
    // Under a protocol version that expects the newer form of results, a ping is answered as an
    // unknown method.
    if (contexte.nouvelle) co_return inconnue(m);
    co_return Retour{Json::object()};
  }
  if (m == "server/discover") co_return Retour{Decouverte{infos_serveur()}};
  if (m == "completion/complete")
    co_return Retour{Json{{"completion", {{"values", Json::array()}}}}};
  if (auto vide = liste_vide(m)) co_return Retour{std::move(*vide)};
  co_return inconnue(m);
}

}  // namespace mcp
