#include "connexion.hpp"

#include <cstring>
#include <exception>

#include <asio/co_spawn.hpp>

#include "versions.hpp"

namespace mcp {

namespace {

ErreurRpc requete_invalide() {
  return ErreurRpc{-32600, "Invalid request", std::nullopt};
}

bool est_identifiant(const Json& id) {
  return id.is_string() || id.is_number_integer();
}

// A request, a notification, or an answer to a request (which this server
// never sends, but a client may).
bool est_jsonrpc(const Json& message, const Json* id, const Json* methode) {
  const Json* version = membre(message, "jsonrpc");
  if (!version || *version != "2.0" || (id && !est_identifiant(*id))) return false;
  if (methode) return methode->is_string();
  return id && (message.contains("result") || message.contains("error"));
}

// Allowed before "initialize": the requests of the newest versions, which need
// no handshake.
bool sans_poignee_de_main(const std::string& methode, const Json* params) {
  if (methode == "server/discover") return true;
  const Json* meta = params ? membre(*params, "_meta") : nullptr;
  const Json* version = meta ? membre(*meta, cle_version) : nullptr;
  return version && version->is_string() && est_nouvelle(version->get_ref<const std::string&>());
}

}  // namespace

Connexion::Connexion(asio::any_io_executor executeur, std::shared_ptr<Gestionnaire> gestionnaire,
                     Emettre emettre, std::function<void()> a_la_fin)
    : executeur_(std::move(executeur)),
      gestionnaire_(std::move(gestionnaire)),
      emettre_(std::move(emettre)),
      a_la_fin_(std::move(a_la_fin)) {}

void Connexion::emettre(std::string ligne, Envoi quoi) {
  if (!fin_) emettre_(std::move(ligne), quoi);
}

void Connexion::finir(std::optional<std::string> erreur, Livraison livraison) {
  if (fin_) return;
  fin_ = std::move(erreur);
  livraison_ = livraison;
  if (a_la_fin_) a_la_fin_();
}

void Connexion::recevoir_trop_long() {
  emettre(ligne_erreur(nullptr, requete_invalide()));
}

void Connexion::recevoir(std::string_view ligne) {
  if (fin_) return;
  if (ligne.find_first_not_of(" \t\r") == std::string_view::npos) return;  // keep-alive blank
  // The relay's strict reading, nesting bounded, as for every line it reads.
  auto message = lire_json(ligne);
  if (!message) return emettre(ligne_erreur(nullptr, requete_invalide()));
  recevoir_message(std::move(*message));
}

void Connexion::recevoir_message(Json message) {
  if (!message.is_object()) return emettre(ligne_erreur(nullptr, requete_invalide()));
  const Json* id = membre(message, "id");
  const Json* methode = membre(message, "method");
  if (!est_jsonrpc(message, id, methode))
    return emettre(
        ligne_erreur(id && est_identifiant(*id) ? *id : Json(nullptr), requete_invalide()));

  const Json* p = methode ? membre(message, "params") : nullptr;
  const std::string nom = methode ? methode->get<std::string>() : std::string();
  if (id && nom == "initialize") return initialiser(*id, p);
  if (p && !p->is_null() && !p->is_object()) {
    if (id) emettre(ligne_erreur(*id, parametres_invalides()));
    return;
  }
  if (!demarree_ && !(id && methode && sans_poignee_de_main(nom, p)))
    return finir("expect initialized request, but received: " + en_compact(message),
                 Livraison::Abandonnee);
  if (!methode || !id) return;  // answers to nothing we asked, and notifications
  Json params = p && p->is_object() ? std::move(message["params"]) : Json::object();
  demarree_ = true;
  lancer(Requete{*id, nom, std::move(params)});
}

// `params` as the request holds it: absent, or a value of any type.
void Connexion::initialiser(const Json& id, const Json* params) {
  const Json* demandee = params ? membre(*params, "protocolVersion") : nullptr;
  if (!demandee || !demandee->is_string()) return refuser_initialisation(id);
  // An identity that does not decode is no identity; the client is still served.
  const Json* identite = membre(*params, "clientInfo");
  auto client = identite ? lire_implementation(*identite) : std::nullopt;
  const std::string_view version = negocier(demandee->get_ref<const std::string&>());
  const Envoi quoi = demarree_ ? Envoi::Ordinaire : Envoi::ReponseInitialisation;
  if (!initialisee_) {
    // The first handshake holds for the whole connection, whatever came before it.
    client_ = std::move(client);
    version_negociee_ = version;
    initialisee_ = true;
  }
  demarree_ = true;
  emettre(ligne_initialisation(id, gestionnaire_->infos_serveur(), version), quoi);
}

// As the start of the connection, a refused handshake ends it; once started,
// it is one more request answered with an error.
void Connexion::refuser_initialisation(const Json& id) {
  const ErreurRpc erreur = parametres_invalides();
  emettre(ligne_erreur(id, erreur));
  if (!demarree_) finir("initialize failed: " + erreur_en_json(erreur), Livraison::Complete);
}

std::optional<Contexte> Connexion::contexte_de(const Requete& requete) {
  const Json* m = membre(requete.params, "_meta");
  Json meta = m && m->is_object() ? *m : Json(nullptr);
  // A _meta that is no object lacks the members a method requires, and says so.
  if (auto erreur = verifier_meta(requete.method, meta)) {
    emettre(ligne_erreur(requete.id, *erreur));
    return std::nullopt;
  }
  if (m && !m->is_null() && !m->is_object()) {
    emettre(ligne_erreur(requete.id, parametres_invalides()));
    return std::nullopt;
  }
  const Json* nommee = membre(meta, cle_version);
  std::string version =
      nommee && nommee->is_string() ? nommee->get<std::string>() : version_negociee_;
  const bool nouvelle = !version.empty() && est_nouvelle(version);
  return Contexte{std::move(meta), client_, std::move(version), nouvelle};
}

void Connexion::lancer(Requete requete) {
  auto contexte = contexte_de(requete);
  if (!contexte) return;
  auto soi = shared_from_this();
  auto tache = [](std::shared_ptr<Connexion> soi, Requete requete,
                  Contexte contexte) -> asio::awaitable<void> {
    const Json id = requete.id;
    const bool nouvelle = contexte.nouvelle;
    std::string ligne;
    try {
      Issue issue = co_await soi->gestionnaire_->traiter(std::move(requete), std::move(contexte));
      if (const auto* retour = std::get_if<Retour>(&issue))
        ligne = ligne_retour(id, *retour, nouvelle);
      else
        ligne = ligne_erreur(id, std::get<ErreurRpc>(issue));
    } catch (const std::exception&) {
      // A failed request answers for itself and leaves the others running.
      ligne = ligne_erreur(id, ErreurRpc{-32603, "Internal error", std::nullopt});
    }
    soi->emettre(std::move(ligne));
  };
  asio::co_spawn(executeur_, tache(soi, std::move(requete), std::move(*contexte)),
                 [](std::exception_ptr) {});
}

// Closing our input is how an MCP client shuts the server down: requests
// still in progress are dropped with the connection.
void Connexion::fin_entree() {
  if (!demarree_) return finir("connection closed: initialize request", Livraison::Abandonnee);
  finir(std::nullopt, Livraison::Complete);
}

std::string texte_echec_initialisation(int erreur_systeme) {
  const std::string texte = erreur_systeme ? std::strerror(erreur_systeme) : "nothing written";
  return "Send message error " + texte + ", when send initialize response";
}

void Connexion::sortie_rompue(int erreur_systeme, Envoi quoi) {
  if (quoi != Envoi::ReponseInitialisation) return finir(std::nullopt, Livraison::Complete);
  finir(texte_echec_initialisation(erreur_systeme), Livraison::Abandonnee);
}

}  // namespace mcp
