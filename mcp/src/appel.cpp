#include "appel.hpp"

#include <exception>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "catalogue.hpp"
#include "environnement.hpp"
#include "prise.hpp"
#include "reglages.hpp"
#include "sortie.hpp"
#include "utf8.hpp"

namespace {

constexpr std::string_view libelle_appel = "pelkor-mcp appel " PELKOR_VERSION;

constexpr std::string_view ligne_arguments =
    "ARGUMENTS : les arguments sont un objet JSON, par exemple '{\"chemin\": \"Factures\"}'.\n";

constexpr int statut_echec = 1;
constexpr int statut_arguments = 2;

Json objet_erreur(Json code, Json texte) {
  return {{"erreur", {{"code", std::move(code)}, {"texte", std::move(texte)}}}};
}

Json texte_ou_nul(const std::optional<std::string>& texte) {
  return texte ? Json(*texte) : Json(nullptr);
}

// The value to print, in the pretty form, and the exit status of one outcome.
std::pair<std::string, int> issue_en_texte(const IssueEchange& issue) {
  if (const auto* e = std::get_if<ErreurPrise>(&issue))
    return {en_joli(objet_erreur(std::string(e->code()), std::string(e->texte()))), statut_echec};
  const auto& reponse = std::get<Reponse>(issue);
  if (!reponse.ok)
    return {en_joli(objet_erreur(texte_ou_nul(reponse.code), texte_ou_nul(reponse.texte))),
            statut_echec};
  if (!reponse.resultat) return {en_joli(Json::object()), 0};
  const Resultat& r = *reponse.resultat;
  const int statut = r.erreur ? statut_echec : 0;
  if (r.structure) return {en_joli(*r.structure), statut};
  return {en_joli(contenu_en_json(r.contenu)), statut};
}

// Runs the exchange on a single-threaded loop of its own; nothing when the
// loop cannot be made.
std::optional<IssueEchange> echanger_ici(const Demande& demande) {
  try {
    asio::io_context boucle(1);
    const std::string dossier = dossier_application();
    IssueEchange issue = ErreurPrise{ErreurPrise::Illisible};
    asio::co_spawn(boucle, echanger_appel(dossier, demande),
                   [&](std::exception_ptr e, IssueEchange i) {
                     if (!e) issue = std::move(i);
                   });
    boucle.run();
    return issue;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

int imprimer_catalogue() {
  Json tableau = Json::array();
  for (const Outil& outil : outils()) tableau.push_back(outil_en_json(outil));
  std::string texte = en_joli(tableau);
  texte += '\n';
  ecrire_tout(1, texte);  // a closed standard output changes nothing to the status
  return 0;
}

Json contenu_en_json(const std::vector<Bloc>& blocs) {
  Json liste = Json::array();
  for (const Bloc& bloc : blocs) {
    if (const auto* t = std::get_if<Bloc::Texte>(&bloc.contenu)) {
      liste.push_back({{"genre", "texte"}, {"texte", t->texte}});
    } else {
      const auto& i = std::get<Bloc::Image>(bloc.contenu);
      liste.push_back({{"donnees", i.donnees}, {"genre", "image"}, {"mime", i.mime}});
    }
  }
  return {{"contenu", std::move(liste)}};
}

// The token is looked at first: without one, the arguments do not matter.
int appeler(std::string_view outil, std::optional<std::string_view> arguments) {
  const auto jeton = lire_jeton();
  if (!jeton) {
    ecrire_tout(2, std::string(code_jeton_absent) + " : " + std::string(texte_jeton_absent) + "\n");
    return statut_echec;
  }
  // A name that is not UTF-8 cannot be written in the request line.
  auto objet = lire_texte_json(arguments.value_or("{}"));
  if (!est_utf8(outil) || !objet || !objet->est_objet()) {
    ecrire_tout(2, ligne_arguments);
    return statut_arguments;
  }
  const auto demande = Demande::nouvelle(jeton, std::string(libelle_appel),
                                         Appel{std::string(outil), std::move(*objet)});
  const auto issue = echanger_ici(*demande);
  if (!issue) return statut_echec;
  auto [texte, statut] = issue_en_texte(*issue);
  texte += '\n';
  ecrire_tout(1, texte);  // the status stays that of the outcome
  return statut;
}
