/*
 * Builds the relay's tool catalogue as data and renders each entry as an MCP tool object. outils()
 * assembles twelve Outil values through entree, whose input schemas come from the small JSON
 * builders below. The error lists and text fields are views into namespace-scope constants and the
 * textes strings, so they stay valid for the whole run. outil_en_json turns one entry into JSON:
 * it appends the right a token needs to the description and passes title and description through
 * pour_linux. The example arguments, example results and error lists stay in the Outil and are not
 * written into that JSON.
 */
#include "catalogue.hpp"

#include <array>
#include <optional>

#include "textes.hpp"

using Json = nlohmann::json;

namespace {

// Every number of the catalogue is a non-negative integer, held unsigned.
Json u(std::uint64_t n) {
  // Building from uint64_t makes nlohmann store an unsigned number; a plain int literal such as 1
  // would be stored as a signed one, though both dump as the same digits.
  return Json(n);
}

// Minimum is always written; maximum and default only when given. For example, entier(lister_page,
// 1, {}, 1) gives type, minimum 1, description and default 1, with no maximum, so pages have no
// upper bound.
Json entier(std::string_view description, std::uint64_t minimum,
            std::optional<std::uint64_t> maximum, std::optional<std::uint64_t> defaut) {
  Json p = {{"type", "integer"}, {"minimum", u(minimum)}, {"description", description}};
  if (maximum) p["maximum"] = u(*maximum);
  if (defaut) p["default"] = u(*defaut);
  return p;
}

// Bounds only the length, with no minLength, so the empty string passes this schema.
Json chaine(std::string_view description, std::uint64_t max_length) {
  return {{"type", "string"}, {"maxLength", u(max_length)}, {"description", description}};
}

// Lists hold 1 to 100 paths, each item a schema_texte string; the 100 is the limit the deplacer
// and mettre_a_la_corbeille texts announce.
Json tableau_de_chemins(std::string_view description, std::string_view element) {
  return {{"type", "array"},
          {"minItems", u(1)},
          {"maxItems", u(100)},
          {"items", schema_texte(element)},
          {"description", description}};
}

// entree takes these arrays as spans kept in Outil::erreurs, so each array must outlive every
// Outil built from it, which namespace-scope storage gives.
template <size_t N>
using Noms = std::array<std::string_view, N>;

// Required-property lists for schema_objet; aucun makes it leave the required key out.
constexpr Noms<0> aucun{};
constexpr Noms<1> chemin{"chemin"};
constexpr Noms<1> depuis{"depuis"};
constexpr Noms<2> chemin_nouveau_nom{"chemin", "nouveau_nom"};
constexpr Noms<2> chemins_vers{"chemins", "vers"};
constexpr Noms<1> chemins{"chemins"};

namespace erreurs {
// Error codes each tool can report, held in Outil::erreurs only; the state tool has none.
constexpr Noms<0> etat{};
constexpr Noms<3> lister{"ABSENT", "PAS_UN_DOSSIER", "CHEMIN_INVALIDE"};
constexpr Noms<4> chercher{"ABSENT", "PAS_UN_DOSSIER", "CHEMIN_INVALIDE", "ARGUMENTS"};
constexpr Noms<5> lire{"ABSENT", "PAS_UN_FICHIER", "TROP_GROS", "FORMAT", "VOLUME"};
constexpr Noms<4> telecharger{"ABSENT", "LOCAL_INTERDIT", "LOCAL_ABSENT", "VOLUME"};
constexpr Noms<7> envoyer{"LOCAL_INTERDIT", "LOCAL_ABSENT", "ABSENT", "PAS_UN_DOSSIER",
                          "VOLUME",         "PLEIN",        "ATTENTE"};
constexpr Noms<4> creer_dossier{"ABSENT", "PAS_UN_DOSSIER", "NOM", "RACINE"};
constexpr Noms<3> renommer{"ABSENT", "NOM", "RACINE"};
constexpr Noms<5> deplacer{"ABSENT", "PAS_UN_DOSSIER", "CYCLE", "NOM", "RACINE"};
constexpr Noms<2> corbeille{"ABSENT", "RACINE"};
constexpr Noms<4> partager{"ABSENT", "REFUS_ABONNE", "SANS_REPONSE", "ATTENTE"};
constexpr Noms<1> tache{"TACHE_ABSENTE"};
}  // namespace erreurs

// The eleven values of pelkor_chercher's genre enum; nlohmann turns the array into a JSON array of
// strings.
constexpr Noms<11> genres{"dossier", "fichier",      "image", "pdf",   "texte",  "document",
                          "tableur", "presentation", "audio", "video", "archive"};

// Field order matches the order in which entree copies them to readOnlyHint, destructiveHint,
// idempotentHint and openWorldHint.
struct Drapeaux {
  bool lecture_seule, destructif, idempotent, monde_ouvert;
};
// consultation marks read-only, repeatable calls; action sets all four hints false; destruction
// marks destructive but idempotent calls (rename, move, trash).
constexpr Drapeaux consultation{true, false, true, false};
constexpr Drapeaux action{false, false, false, false};
constexpr Drapeaux destruction{false, true, true, false};

// The braces follow the declaration order of Outil's fields, not the parameter order; with four
// string_view fields in a row, reordering either would still compile and silently swap texts.
Outil entree(std::string_view nom, std::string_view titre, std::string_view description,
             Droit droit, Drapeaux d, std::span<const std::string_view> erreurs, Json proprietes,
             std::span<const std::string_view> requis, Json exemple, std::string_view resultat) {
  return Outil{schema_objet(std::move(proprietes), requis),
               std::move(exemple),
               nom,
               titre,
               description,
               resultat,
               erreurs,
               droit,
               d.lecture_seule,
               d.destructif,
               d.idempotent,
               d.monde_ouvert};
}

}  // namespace

// A byte outside the four enumerators reaches the final return and yields an empty view, so the
// description would end in "(Droit : .)".
std::string_view texte_du_droit(Droit droit) {
  switch (droit) {
    case Droit::Lecture:
      return "lecture";
    case Droit::Ecriture:
      return "écriture";
    case Droit::Partage:
      return "partage";
    case Droit::ToutJeton:
      return "tout jeton";
  }
  return {};
}

// properties is used as given, so callers pass Json::object() for none, keeping it an empty object
// rather than null. required appears only when non-empty, and additionalProperties is always
// false, so an argument not listed fails a schema check.
Json schema_objet(Json properties, std::span<const std::string_view> required) {
  Json schema = {{"type", "object"}, {"properties", std::move(properties)}};
  if (!required.empty()) {
    Json noms = Json::array();
    for (std::string_view nom : required) noms.push_back(nom);
    schema["required"] = std::move(noms);
  }
  schema["additionalProperties"] = false;
  return schema;
}

Json schema_texte(std::string_view description) {
  return chaine(description, 4096);
}

std::vector<Outil> outils() {
  using namespace textes;
  std::vector<Outil> v;
  // Matches the twelve push_backs below, whose order is the catalogue order.
  v.reserve(12);

  // No arguments: empty properties, no required list, empty example object.
  v.push_back(entree("pelkor_etat", "État du coffre", etat, Droit::Lecture, consultation,
                     erreurs::etat, Json::object(), aucun, Json::object(), resultat_etat));

  // Nothing is required, so {} lists the root; par_page runs 1 to 500 with default 100.
  v.push_back(entree("pelkor_lister", "Lister un dossier", lister, Droit::Lecture, consultation,
                     erreurs::lister,
                     {{"chemin", schema_texte(lister_chemin)},
                      {"page", entier(lister_page, 1, {}, 1)},
                      {"par_page", entier(lister_par_page, 1, 500, 100)}},
                     aucun, {{"chemin", "Factures/2026"}}, resultat_lister));

  // The dates are bare strings, their ISO 8601 form stated only in their descriptions; limite runs
  // 1 to 500, default 50.
  Json genre = {{"type", "string"}, {"enum", genres}, {"description", chercher_genre}};
  v.push_back(entree(
      "pelkor_chercher", "Chercher", chercher, Droit::Lecture, consultation, erreurs::chercher,
      {{"texte", chaine(chercher_texte, 200)},
       {"genre", std::move(genre)},
       {"modifie_apres", {{"type", "string"}, {"description", chercher_modifie_apres}}},
       {"modifie_avant", {{"type", "string"}, {"description", chercher_modifie_avant}}},
       {"dans", schema_texte(chercher_dans)},
       {"limite", entier(chercher_limite, 1, 500, 50)}},
      aucun, {{"texte", "facture"}, {"genre", "pdf"}, {"modifie_apres", "2026-01-01"}},
      resultat_chercher));

  // Only chemin is required; debut starts at 0 with no upper bound, longueur runs 1 to 100000
  // characters with default 20000.
  v.push_back(
      entree("pelkor_lire", "Lire un fichier", lire, Droit::Lecture, consultation, erreurs::lire,
             {{"chemin", schema_texte(lire_chemin)},
              {"debut", entier(lire_debut, 0, {}, 0)},
              {"longueur", entier(lire_longueur, 1, 100000, 20000)}},
             chemin, {{"chemin", "Notes/réunion.md"}, {"debut", u(0)}, {"longueur", u(20000)}},
             resultat_lire));

  // The default is added after schema_texte builds the object and must stay equal to the
  // ~/Downloads the telecharger text announces.
  Json vers_local = schema_texte(telecharger_vers);
  vers_local["default"] = "~/Downloads";
  v.push_back(entree(
      "pelkor_telecharger", "Copier vers ce Mac", telecharger, Droit::Lecture, action,
      erreurs::telecharger,
      {{"chemin", schema_texte(telecharger_chemin)}, {"vers", std::move(vers_local)}}, chemin,
      {{"chemin", "Photos/Été 2026"}, {"vers", "~/Downloads"}}, resultat_telecharger));

  // Only depuis is required; vers may be omitted.
  v.push_back(entree(
      "pelkor_envoyer", "Envoyer depuis ce Mac", envoyer, Droit::Ecriture, action, erreurs::envoyer,
      {{"depuis", schema_texte(envoyer_depuis)}, {"vers", schema_texte(envoyer_vers)}}, depuis,
      {{"depuis", "~/Documents/Contrats/bail.pdf"}, {"vers", "Administratif"}}, resultat_envoyer));

  v.push_back(entree("pelkor_creer_dossier", "Créer un dossier", creer_dossier, Droit::Ecriture,
                     action, erreurs::creer_dossier,
                     {{"chemin", schema_texte(creer_dossier_chemin)}}, chemin,
                     {{"chemin", "Factures/2027"}}, resultat_creer_dossier));

  // Unlike schema_texte, the new name has minLength 1 and maxLength 200; no pattern excludes "/".
  Json nouveau_nom = {{"type", "string"},
                      {"minLength", u(1)},
                      {"maxLength", u(200)},
                      {"description", renommer_nouveau_nom}};
  v.push_back(entree(
      "pelkor_renommer", "Renommer", renommer, Droit::Ecriture, destruction, erreurs::renommer,
      {{"chemin", schema_texte(renommer_chemin)}, {"nouveau_nom", std::move(nouveau_nom)}},
      chemin_nouveau_nom,
      {{"chemin", "Scans/IMG_0042.pdf"}, {"nouveau_nom", "Attestation 2026.pdf"}},
      resultat_renommer));

  // Both the path list and the destination are required; the example moves two paths, the count
  // shown in resultat_deplacer.
  v.push_back(entree("pelkor_deplacer", "Déplacer", deplacer, Droit::Ecriture, destruction,
                     erreurs::deplacer,
                     {{"chemins", tableau_de_chemins(deplacer_chemins, deplacer_chemins_element)},
                      {"vers", schema_texte(deplacer_vers)}},
                     chemins_vers,
                     {{"chemins", Json::array({"Bureau/devis.pdf", "Bureau/facture.pdf"})},
                      {"vers", "Factures/2026"}},
                     resultat_deplacer));

  v.push_back(entree("pelkor_mettre_a_la_corbeille", "Mettre à la corbeille", mettre_a_la_corbeille,
                     Droit::Ecriture, destruction, erreurs::corbeille,
                     {{"chemins", tableau_de_chemins(mettre_a_la_corbeille_chemins,
                                                     mettre_a_la_corbeille_chemins_element)}},
                     chemins, {{"chemins", Json::array({"Brouillons/ancien.txt"})}},
                     resultat_mettre_a_la_corbeille));

  Json mot_de_passe = {
      {"type", "boolean"}, {"default", false}, {"description", partager_mot_de_passe}};
  // The only tool with openWorldHint true, given inline rather than through a preset;
  // telechargements_max has bounds but no default, so it may be absent.
  v.push_back(entree(
      "pelkor_partager", "Créer un lien de partage", partager, Droit::Partage,
      {false, false, false, true}, erreurs::partager,
      {{"chemin", schema_texte(partager_chemin)},
       {"expire_dans_jours", entier(partager_expire_dans_jours, 1, 365, 7)},
       {"mot_de_passe", std::move(mot_de_passe)},
       {"telechargements_max", entier(partager_telechargements_max, 1, 10000, {})},
       {"note", chaine(partager_note, 200)}},
      chemin, {{"chemin", "Photos/Été 2026"}, {"expire_dans_jours", u(7)}, {"mot_de_passe", true}},
      resultat_partager));

  // This local shadows textes::tache brought in by the using-directive, hence the qualified name
  // below; the example id has the t_ prefix and sixteen hex digits the pattern demands.
  Json tache = {{"type", "string"}, {"pattern", "^t_[0-9a-f]{16}$"}, {"description", tache_tache}};
  v.push_back(entree("pelkor_tache", "Suivre une tâche", textes::tache, Droit::ToutJeton,
                     consultation, erreurs::tache, {{"tache", std::move(tache)}}, aucun,
                     {{"tache", "t_5f0c2a9e41d7b388"}}, resultat_tache));
  return v;
}

// Each pair is applied in turn to the whole text, every pass reading the previous pass's output.
// Matching is byte-exact and case-sensitive, so "Ce Mac" at a sentence start would stay. Each
// ancien must be non-empty, since an empty one would be found at depuis forever.
std::string pour_linux(std::string_view texte) {
  static constexpr std::pair<std::string_view, std::string_view> remplacements[] = {
      {"application Mac", "application"},
      {"ce Mac", "cet ordinateur"},
      {"son Mac", "son ordinateur"},
      {"la barre des menus", "la zone de notification"},
  };
  std::string courant(texte);
  for (const auto& [ancien, nouveau] : remplacements) {
    std::string suivant;
    suivant.reserve(courant.size());
    size_t depuis = 0;
    // The scan runs left to right without overlap. For "Copier vers ce Mac", it finds "ce Mac" at
    // 12, copies "Copier vers ", appends "cet ordinateur" and moves depuis to 18; the tail copy
    // after the loop then adds nothing.
    for (size_t trouve; (trouve = courant.find(ancien, depuis)) != std::string::npos;
         depuis = trouve + ancien.size()) {
      suivant.append(courant, depuis, trouve - depuis);
      suivant += nouveau;
    }
    suivant.append(courant, depuis);
    courant = std::move(suivant);
  }
  return courant;
}

// For pelkor_renommer, the description gains " (Droit : écriture.)" before pour_linux runs over
// it.
Json outil_en_json(const Outil& outil) {
  std::string description(outil.description);
  description += " (Droit : ";
  description += texte_du_droit(outil.droit);
  description += ".)";
  // The annotations title keeps outil.titre unchanged, while the top-level title and description
  // are rewritten; inputSchema goes out as built, its property texts untouched by pour_linux.
  Json objet = {{"name", outil.nom},
                {"title", pour_linux(outil.titre)},
                {"description", pour_linux(description)},
                {"inputSchema", outil.schema},
                {"annotations",
                 {{"title", outil.titre},
                  {"readOnlyHint", outil.readOnlyHint},
                  {"destructiveHint", outil.destructiveHint},
                  {"idempotentHint", outil.idempotentHint},
                  {"openWorldHint", outil.openWorldHint}}}};
  // Only pelkor_lire carries _meta: a result bound of 120000 characters, above the
  // 100000-character maximum of its longueur.
  if (outil.nom == "pelkor_lire") objet["_meta"] = {{"anthropic/maxResultSizeChars", u(120000)}};
  return objet;
}
