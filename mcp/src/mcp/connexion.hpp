// One MCP connection: lines in, answer lines out. The start of the connection,
// the checks that come before dispatch, one task per request, and the end.
// Transport-free, so that it can be driven line by line.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>

#include "gestionnaire.hpp"

namespace mcp {

// What an answer line is, for the transport to say what failed to be written.
enum class Envoi { Ordinaire, ReponseInitialisation };

// Whether the answers already handed over are still written once the
// connection has ended.
enum class Livraison { Complete, Abandonnee };

// Longest line read from the client.
inline constexpr std::size_t ligne_max = 24u << 20;

// Why the connection could not start when its answer to "initialize" could
// not be written.
std::string texte_echec_initialisation(int erreur_systeme);

class Connexion : public std::enable_shared_from_this<Connexion> {
 public:
  using Emettre = std::function<void(std::string ligne, Envoi quoi)>;
  using LigneFinie = std::function<void(std::size_t octets)>;

  // The callbacks are called on the loop's thread; `a_la_fin` once, and
  // `ligne_finie` once for each line received, with its size, when the
  // connection holds it no longer: at once, or once the request it carries
  // has been answered. `retenue` goes with each request to its handler.
  Connexion(asio::any_io_executor executeur, std::shared_ptr<Gestionnaire> gestionnaire,
            Emettre emettre, std::function<void()> a_la_fin, LigneFinie ligne_finie = {},
            std::shared_ptr<Retenue> retenue = {});

  void recevoir(std::string_view ligne);
  void recevoir_trop_long();
  void fin_entree();
  void sortie_rompue(int erreur_systeme, Envoi quoi);

  bool finie() const { return fin_.has_value(); }
  // Once finished: nothing for a normal end, else why the connection failed.
  std::optional<std::string> erreur() const { return fin_ ? *fin_ : std::nullopt; }
  Livraison livraison() const { return livraison_; }

 private:
  bool recevoir_ligne(std::string_view ligne);
  bool recevoir_message(Message& m, std::string_view ligne);
  void initialiser(const TexteJson& id, const Message& m);
  void refuser_initialisation(const TexteJson& id);
  bool lancer(Requete requete, Json meta, std::size_t octets);
  void finir_ligne(std::size_t octets);
  std::optional<Contexte> contexte_de(const Requete& requete, Json meta);
  void finir(std::optional<std::string> erreur, Livraison livraison);
  void emettre(std::string ligne, Envoi quoi = Envoi::Ordinaire);

  asio::any_io_executor executeur_;
  std::shared_ptr<Gestionnaire> gestionnaire_;
  Emettre emettre_;
  std::function<void()> a_la_fin_;
  LigneFinie ligne_finie_;
  std::shared_ptr<Retenue> retenue_;
  bool demarree_ = false;     // a first message started the connection
  bool initialisee_ = false;  // an "initialize" gave the client's identity and version
  std::optional<Implementation> client_;
  std::string version_negociee_;
  std::optional<std::optional<std::string>> fin_;
  Livraison livraison_ = Livraison::Complete;
};

}  // namespace mcp
