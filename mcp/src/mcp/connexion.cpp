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

const TexteJson& id_nul() {
  static const TexteJson nul(Json(nullptr));
  return nul;
}

bool est_identifiant(const TexteJson& id) {
  return id.est_chaine() || id.est_entier();
}

// A request, a notification, or an answer to a request (which this server
// never sends, but a client may).
bool est_jsonrpc(const Message& m) {
  if (!m.jsonrpc_2_0 || (m.id && !est_identifiant(*m.id))) return false;
  if (m.method) return lire_chaine(*m.method).has_value();
  return m.id && m.reponse;
}

// The _meta object of a request; null when there is none, itself when it is
// no object. A member of a checked line reads back without fail.
Json meta_de(const Message& m) {
  return m.meta ? *lire_json(*m.meta) : Json(nullptr);
}

// Allowed before "initialize": the requests of the newest versions, which need
// no handshake.
bool sans_poignee_de_main(const std::string& methode, const Message& m) {
  if (methode == "server/discover") return true;
  const Json meta = meta_de(m);
  const Json* version = membre(meta, cle_version);
  return version && version->is_string() && est_nouvelle(version->get_ref<const std::string&>());
}

}  // namespace

Connexion::Connexion(asio::any_io_executor executeur, std::shared_ptr<Gestionnaire> gestionnaire,
                     Emettre emettre, std::function<void()> a_la_fin, LigneFinie ligne_finie,
                     std::shared_ptr<Retenue> retenue)
    : executeur_(std::move(executeur)),
      gestionnaire_(std::move(gestionnaire)),
      emettre_(std::move(emettre)),
      a_la_fin_(std::move(a_la_fin)),
      ligne_finie_(std::move(ligne_finie)),
      retenue_(std::move(retenue)) {}

void Connexion::emettre(std::string ligne, Envoi quoi) {
  if (!fin_) emettre_(std::move(ligne), quoi);
}

void Connexion::finir(std::optional<std::string> erreur, Livraison livraison) {
  if (fin_) return;
  fin_ = std::move(erreur);
  livraison_ = livraison;
  if (a_la_fin_) a_la_fin_();
}

void Connexion::finir_ligne(std::size_t octets) {
  if (ligne_finie_) ligne_finie_(octets);
}

void Connexion::recevoir_trop_long() {
  emettre(ligne_erreur(id_nul(), requete_invalide()));
  finir_ligne(0);  // nothing of it was kept
}

void Connexion::recevoir(std::string_view ligne) {
  if (!recevoir_ligne(ligne)) finir_ligne(ligne.size());
}

// True when a request's task now holds the line.
bool Connexion::recevoir_ligne(std::string_view ligne) {
  if (fin_) return false;
  if (ligne.find_first_not_of(" \t\r") == std::string_view::npos) return false;  // keep-alive
  // The relay's strict reading, nesting bounded, as for every line it reads.
  auto message = lire_message(ligne);
  if (message) return recevoir_message(*message, ligne);
  emettre(ligne_erreur(id_nul(), requete_invalide()));
  return false;
}

// `ligne` is the text that `m` was read from; true as for `recevoir_ligne`.
bool Connexion::recevoir_message(Message& m, std::string_view ligne) {
  if (!est_jsonrpc(m)) {
    emettre(ligne_erreur(m.id && est_identifiant(*m.id) ? *m.id : id_nul(), requete_invalide()));
    return false;
  }
  const std::string nom = m.method ? *lire_chaine(*m.method) : std::string();
  if (m.id && nom == "initialize") {
    initialiser(*m.id, m);
    return false;
  }
  if (m.params == Message::Params::Autres) {
    if (m.id) emettre(ligne_erreur(*m.id, parametres_invalides()));
    return false;
  }
  if (!demarree_ && !(m.id && m.method && sans_poignee_de_main(nom, m))) {
    finir("expect initialized request, but received: " + en_compact(*lire_texte_json(ligne)),
          Livraison::Abandonnee);
    return false;
  }
  if (!m.method || !m.id) return false;  // answers to nothing we asked, and notifications
  demarree_ = true;
  return lancer(Requete{std::move(*m.id), nom, std::move(m.name), std::move(m.arguments)},
                meta_de(m), ligne.size());
}

// The members of `m`'s params, whatever type params has.
void Connexion::initialiser(const TexteJson& id, const Message& m) {
  const auto demandee = m.protocolVersion ? lire_chaine(*m.protocolVersion) : std::nullopt;
  if (!demandee) return refuser_initialisation(id);
  // An identity that does not decode is no identity; the client is still served.
  std::optional<Implementation> client;
  if (m.clientInfo) client = lire_implementation(*lire_json(*m.clientInfo));
  const std::string_view version = negocier(*demandee);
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
void Connexion::refuser_initialisation(const TexteJson& id) {
  const ErreurRpc erreur = parametres_invalides();
  emettre(ligne_erreur(id, erreur));
  if (!demarree_) finir("initialize failed: " + erreur_en_json(erreur), Livraison::Complete);
}

// `meta`: the request's _meta, null when it has none.
std::optional<Contexte> Connexion::contexte_de(const Requete& requete, Json meta) {
  // A _meta that is no object lacks the members a method requires, and says so.
  const bool autre = !meta.is_object() && !meta.is_null();
  if (autre) meta = nullptr;
  if (auto erreur = verifier_meta(requete.method, meta)) {
    emettre(ligne_erreur(requete.id, *erreur));
    return std::nullopt;
  }
  if (autre) {
    emettre(ligne_erreur(requete.id, parametres_invalides()));
    return std::nullopt;
  }
  const Json* nommee = membre(meta, cle_version);
  std::string version =
      nommee && nommee->is_string() ? nommee->get<std::string>() : version_negociee_;
  const bool nouvelle = !version.empty() && est_nouvelle(version);
  return Contexte{std::move(meta), client_, std::move(version), nouvelle, retenue_};
}

// True when the request's task was started: it holds the line of `octets`
// bytes until the request is answered.
bool Connexion::lancer(Requete requete, Json meta, std::size_t octets) {
  auto contexte = contexte_de(requete, std::move(meta));
  if (!contexte) return false;
  auto soi = shared_from_this();
  auto tache = [](std::shared_ptr<Connexion> soi, Requete requete, Contexte contexte,
                  std::size_t octets) -> asio::awaitable<void> {
    const TexteJson id = requete.id;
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
    soi->finir_ligne(octets);
  };
  asio::co_spawn(executeur_, tache(soi, std::move(requete), std::move(*contexte), octets),
                 [](std::exception_ptr) {});
  return true;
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
