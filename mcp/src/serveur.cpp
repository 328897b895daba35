#include "serveur.hpp"

#include <chrono>
#include <variant>

#include "catalogue.hpp"
#include "conversion.hpp"
#include "demande.hpp"
#include "environnement.hpp"
#include "infos.hpp"
#include "mcp/flux.hpp"
#include "prise.hpp"

namespace {

// A list that takes longer than this is answered with the whole catalogue.
constexpr std::chrono::seconds delai_liste{3};

constexpr std::string_view code_refus = "REFUS";
constexpr std::string_view texte_refus = "L'application a refusé la demande.";

// The names that narrow the list: only from an accepted, non-empty answer.
std::optional<std::vector<std::string>> noms_offerts(IssueEchange&& issue) {
  auto* reponse = std::get_if<Reponse>(&issue);
  if (!reponse || !reponse->ok || reponse->outils.empty()) return std::nullopt;
  return std::move(reponse->outils);
}

// `nouvelle`: the request speaks the newest protocol version.
mcp::ResultatOutil resultat_de(IssueEchange&& issue, bool nouvelle) {
  if (const auto* erreur = std::get_if<ErreurPrise>(&issue))
    return resultat_erreur(erreur->code(), erreur->texte());
  auto& reponse = std::get<Reponse>(issue);
  if (!reponse.ok)
    return resultat_erreur(reponse.code ? *reponse.code : code_refus,
                           reponse.texte ? *reponse.texte : texte_refus);
  if (!reponse.resultat) {
    const ErreurPrise illisible{ErreurPrise::Illisible};
    return resultat_erreur(illisible.code(), illisible.texte());
  }
  return resultat_outil(std::move(*reponse.resultat), nouvelle);
}

// The reply is read only while the client takes its answers.
class Retenir final : public AvantLecture {
 public:
  explicit Retenir(std::shared_ptr<mcp::Retenue> retenue) : lecture_(std::move(retenue)) {}
  asio::awaitable<std::size_t> attendre(std::chrono::steady_clock::time_point echeance,
                                        const std::function<std::size_t()>& en_prise) override {
    return lecture_.attendre(echeance, en_prise);
  }
  void apres_lecture(std::size_t lus, bool a_sec) override { lecture_.apres_lecture(lus, a_sec); }

 private:
  mcp::Retenue::Lecture lecture_;
};

// The exchange of a call, held back as above. A coroutine of its own: with
// this local in its frame, GCC 12 takes the frame of appeler_outil for a
// mismatched new and delete (GCC bug 109224).
asio::awaitable<IssueEchange> appel_retenu(const std::string& dossier, const Demande& demande,
                                           std::shared_ptr<mcp::Retenue> retenue) {
  Retenir retenir(std::move(retenue));
  co_return co_await echanger_appel(dossier, demande, &retenir);
}

}  // namespace

mcp::InfosServeur Serveur::infos_serveur() const {
  return ::infos_serveur();
}

asio::awaitable<std::vector<mcp::FicheOutil>> Serveur::lister_outils(mcp::Contexte contexte) {
  auto demande = Demande::nouvelle(jeton_, libelle_client(contexte), std::nullopt);
  std::optional<std::vector<std::string>> noms;
  if (demande) {
    Retenir retenir(contexte.retenue);
    IssueEchange issue = co_await echanger(dossier_, *demande, delai_liste, &retenir);
    noms = noms_offerts(std::move(issue));
  }
  co_return outils_retenus(outils(), noms);
}

asio::awaitable<mcp::ResultatOutil> Serveur::appeler_outil(std::string nom,
                                                           std::optional<TexteJson> arguments,
                                                           mcp::Contexte contexte) {
  Appel appel{std::move(nom), arguments ? std::move(*arguments) : TexteJson(Json::object())};
  auto demande = Demande::nouvelle(jeton_, libelle_client(contexte), std::move(appel));
  if (!demande) co_return resultat_erreur(code_jeton_absent, texte_jeton_absent);
  IssueEchange issue = co_await appel_retenu(dossier_, *demande, contexte.retenue);
  co_return resultat_de(std::move(issue), contexte.nouvelle);
}

asio::awaitable<std::optional<std::string>> servir(std::string dossier,
                                                   std::optional<std::string> jeton) {
  auto serveur = std::make_shared<Serveur>(std::move(dossier), std::move(jeton));
  co_return co_await mcp::servir(std::move(serveur), 0, 1);
}
