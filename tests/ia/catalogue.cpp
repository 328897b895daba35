/*
 * Checks the tool catalogue that outils() returns. Each of its twelve entries is compared by
 * position with the expected table of names, rights, hints and required fields. Further tests
 * cover particular schema properties, error codes, the schema helpers, the pour_linux text rewrite
 * and the JSON form built by outil_en_json. Because the table is matched by index, the catalogue's
 * order is part of what is tested. Other tests find tools by name through trouver, so a renamed
 * tool fails loudly instead of reading a wrong entry.
 */
#include <gtest/gtest.h>

#include <set>

#include "catalogue.hpp"

namespace {

using Json = nlohmann::json;

// One expected catalogue row. The four flags are compared with readOnlyHint, destructiveHint,
// idempotentHint and openWorldHint, in that order.
struct Attendu {
  std::string nom;
  Droit droit;
  bool lecture_seule, destructif, idempotent, monde_ouvert;
  std::vector<std::string> requis;  // empty: no "required" key at all
};

// Rows are in catalogue order: row i is checked against entry i, so inserting a tool means
// inserting its row at the same place. Required names are compared as an ordered JSON array; for
// example, pelkor_renommer must list chemin before nouveau_nom.
const Attendu table[] = {
    {"pelkor_etat", Droit::Lecture, true, false, true, false, {}},
    {"pelkor_lister", Droit::Lecture, true, false, true, false, {}},
    {"pelkor_chercher", Droit::Lecture, true, false, true, false, {}},
    {"pelkor_lire", Droit::Lecture, true, false, true, false, {"chemin"}},
    {"pelkor_telecharger", Droit::Lecture, false, false, false, false, {"chemin"}},
    {"pelkor_envoyer", Droit::Ecriture, false, false, false, false, {"depuis"}},
    {"pelkor_creer_dossier", Droit::Ecriture, false, false, false, false, {"chemin"}},
    {"pelkor_renommer", Droit::Ecriture, false, true, true, false, {"chemin", "nouveau_nom"}},
    {"pelkor_deplacer", Droit::Ecriture, false, true, true, false, {"chemins", "vers"}},
    {"pelkor_mettre_a_la_corbeille", Droit::Ecriture, false, true, true, false, {"chemins"}},
    {"pelkor_partager", Droit::Partage, false, false, false, true, {"chemin"}},
    {"pelkor_tache", Droit::ToutJeton, true, false, true, false, {}},
};

// Linear search on the exact name, where the first match wins. A missing tool throws
// std::runtime_error, which gtest reports as a failure of the calling test.
const Outil& trouver(const std::vector<Outil>& v, std::string_view nom) {
  for (const auto& o : v)
    if (o.nom == nom) return o;
  throw std::runtime_error("outil absent");
}

TEST(Catalogue, DouzeEntreesDansLOrdre) {
  const auto v = outils();
  // ASSERT rather than EXPECT, because the loop indexes table with the same i and a wrong size
  // would read past its twelve rows.
  ASSERT_EQ(v.size(), 12u);
  // The set catches duplicates: twelve entries with a repeated name would leave it with fewer than
  // twelve names.
  std::set<std::string_view> noms;
  for (size_t i = 0; i < v.size(); ++i) {
    const Outil& o = v[i];
    const Attendu& a = table[i];
    // Tags every failure of this iteration with the expected tool name.
    SCOPED_TRACE(a.nom);
    noms.insert(o.nom);
    EXPECT_EQ(o.nom, a.nom);
    EXPECT_EQ(o.droit, a.droit);
    EXPECT_EQ(o.readOnlyHint, a.lecture_seule);
    EXPECT_EQ(o.destructiveHint, a.destructif);
    EXPECT_EQ(o.idempotentHint, a.idempotent);
    EXPECT_EQ(o.openWorldHint, a.monde_ouvert);
    EXPECT_EQ(o.schema["type"], "object");
    EXPECT_EQ(o.schema["additionalProperties"], false);
    EXPECT_TRUE(o.schema["properties"].is_object());
    // An empty requis means the key must be absent altogether, not present as an empty array.
    if (a.requis.empty())
      EXPECT_FALSE(o.schema.contains("required"));
    else
      EXPECT_EQ(o.schema["required"], Json(a.requis));
    EXPECT_TRUE(o.exemple_arguments.is_object());
    // exemple_resultat must be text that parses as JSON, whereas exemple_arguments must already be
    // a JSON object.
    EXPECT_TRUE(Json::accept(o.exemple_resultat));
  }
  EXPECT_EQ(noms.size(), 12u);
}

// Two calls must not share JSON values: erasing a property from the first result must leave the
// second result's copy intact.
TEST(Catalogue, ChaqueAppelConstruitDesValeursNeuves) {
  auto premier = outils();
  const auto second = outils();
  EXPECT_EQ(premier[1].schema, second[1].schema);
  // Entry 1 is pelkor_lister in table order. If chemin were missing from it, the check below would
  // fail too, so the test cannot pass vacuously.
  premier[1].schema["properties"].erase("chemin");
  EXPECT_TRUE(second[1].schema["properties"].contains("chemin"));
}

TEST(Catalogue, ProprietesParticulieres) {
  const auto v = outils();
  const auto prop = [&](std::string_view outil, const char* nom) {
    return trouver(v, outil).schema["properties"][nom];
  };
  // pelkor_etat takes no arguments, yet its properties must be an empty object rather than
  // missing.
  EXPECT_EQ(trouver(v, "pelkor_etat").schema["properties"], Json::object());
  EXPECT_EQ(prop("pelkor_lire", "debut")["minimum"], 0);
  // Defaults are pinned both ways: some properties must carry a given default and others none, so
  // adding a default where none is expected breaks the test.
  EXPECT_FALSE(prop("pelkor_partager", "telechargements_max").contains("default"));
  EXPECT_EQ(prop("pelkor_partager", "mot_de_passe")["default"], false);
  EXPECT_EQ(prop("pelkor_telecharger", "vers")["default"], "~/Downloads");
  EXPECT_FALSE(prop("pelkor_envoyer", "vers").contains("default"));
  // The free-text tache property is expected to have no length limit, unlike the 4096 limit on the
  // items of chemins below.
  EXPECT_FALSE(prop("pelkor_tache", "tache").contains("maxLength"));
  // The enum is compared as an ordered array, so reordering the genres fails the test.
  EXPECT_EQ(prop("pelkor_chercher", "genre")["enum"],
            Json({"dossier", "fichier", "image", "pdf", "texte", "document", "tableur",
                  "presentation", "audio", "video", "archive"}));
  EXPECT_EQ(prop("pelkor_chercher", "genre")["description"], "Le genre d'élément cherché.");
  const Json chemins = prop("pelkor_deplacer", "chemins");
  // The items of chemins must have a description of their own, distinct from the array's
  // description.
  EXPECT_NE(chemins["items"]["description"], chemins["description"]);
  EXPECT_EQ(chemins["items"]["maxLength"], 4096);
  // Every number of the catalogue is held unsigned.
  EXPECT_TRUE(prop("pelkor_lister", "par_page")["maximum"].is_number_unsigned());
  // Example arguments are held to the same rule: longueur must be an unsigned JSON number.
  EXPECT_TRUE(trouver(v, "pelkor_lire").exemple_arguments["longueur"].is_number_unsigned());
}

// The first three of pelkor_envoyer's seven codes are compared by position, so their order
// matters. A tool with no errors has an empty list rather than a missing one.
TEST(Catalogue, CodesDErreur) {
  const auto v = outils();
  EXPECT_TRUE(trouver(v, "pelkor_etat").erreurs.empty());
  const auto& envoyer = trouver(v, "pelkor_envoyer").erreurs;
  ASSERT_EQ(envoyer.size(), 7u);
  EXPECT_EQ(envoyer[0], "LOCAL_INTERDIT");
  EXPECT_EQ(envoyer[1], "LOCAL_ABSENT");
  EXPECT_EQ(envoyer[2], "ABSENT");
  EXPECT_EQ(trouver(v, "pelkor_tache").erreurs.size(), 1u);
}

// schema_objet omits required for an empty list and copies a non-empty list as given, keeping
// order and the duplicate b. schema_texte builds a string schema whose description is the argument
// (here empty), with maxLength 4096.
TEST(SchemaObjet, RequisAbsentQuandVideEtGardeTelQuel) {
  EXPECT_FALSE(schema_objet(Json::object(), {}).contains("required"));
  const std::array<std::string_view, 3> noms{"b", "a", "b"};
  EXPECT_EQ(schema_objet(Json::object(), noms)["required"], Json({"b", "a", "b"}));
  EXPECT_EQ(schema_texte(""), Json({{"description", ""}, {"maxLength", 4096}, {"type", "string"}}));
}

// pour_linux does plain substring replacement that is case-sensitive and ignores word boundaries.
// For example, annonce followed by the replaced word loses its final "ce " to the match and
// becomes "annoncet ordinateur". The last case shows the same for the word's end.
TEST(PourLinux, QuatreRemplacementsDansLOrdre) {
  const struct {
    std::string texte, attendu;
  } cas[] = {
      {"", ""},
      {"Rien à changer ici.", "Rien à changer ici."},
      {"l'application Mac et ce Mac", "l'application et cet ordinateur"},
      {"sur son Mac, dans la barre des menus", "sur son ordinateur, dans la zone de notification"},
      {"ce Mac ce Mac", "cet ordinateur cet ordinateur"},
      {"annonce Mac", "annoncet ordinateur"},                        // no word boundaries
      {"Ce Mac, La barre des menus", "Ce Mac, La barre des menus"},  // case-sensitive
      {"ce Mace", "cet ordinateure"},
  };
  // Streaming c.texte labels which input failed.
  for (const auto& c : cas) EXPECT_EQ(pour_linux(c.texte), c.attendu) << c.texte;
}

// outil_en_json rewrites the top-level title and description for Linux. The annotations title and
// the descriptions inside inputSchema keep the catalogue wording, and the example fields are not
// exported.
TEST(OutilEnJson, TitreLinuxEtTitreDAnnotationDuCatalogue) {
  const auto v = outils();
  const Json tele = outil_en_json(trouver(v, "pelkor_telecharger"));
  EXPECT_EQ(tele["title"], "Copier vers cet ordinateur");
  EXPECT_EQ(tele["annotations"]["title"], "Copier vers ce Mac");
  EXPECT_NE(
      tele["inputSchema"]["properties"]["vers"]["description"].get<std::string>().find("ce Mac"),
      std::string::npos);
  EXPECT_FALSE(tele.contains("exemple_arguments"));

  const Json envoyer = outil_en_json(trouver(v, "pelkor_envoyer"));
  const auto desc = envoyer["description"].get<std::string>();
  EXPECT_EQ(envoyer["title"], "Envoyer depuis cet ordinateur");
  EXPECT_EQ(desc.find("ce Mac"), std::string::npos);
  EXPECT_TRUE(desc.ends_with(" (Droit : écriture.)"));
}

// Each description must end with its right in parentheses and contain no trace of the replaced
// word. The check on pelkor_etat shows that ordinary wording survives the rewrite.
TEST(OutilEnJson, DroitAjouteAvantLeLibelleLinux) {
  const auto v = outils();
  const struct {
    const char* nom;
    const char* fin;
  } cas[] = {
      {"pelkor_etat", "possible. (Droit : lecture.)"},
      {"pelkor_partager", " (Droit : partage.)"},
      {"pelkor_tache", "ne la suivez pas. (Droit : tout jeton.)"},
  };
  for (const auto& c : cas) {
    const auto d = outil_en_json(trouver(v, c.nom))["description"].get<std::string>();
    EXPECT_TRUE(d.ends_with(c.fin)) << c.nom;
    EXPECT_EQ(d.find("Mac"), std::string::npos) << c.nom;
  }
  const auto etat = outil_en_json(trouver(v, "pelkor_etat"))["description"].get<std::string>();
  EXPECT_NE(etat.find("tel que l'application le voit"), std::string::npos);
}

// Only pelkor_lire's JSON carries _meta, holding a single entry with the limit 120000. The match
// is on the exact name, so a longer name or a different case gets none.
TEST(OutilEnJson, MetaSeulementSurPelkorLire) {
  auto v = outils();
  for (const auto& o : v)
    EXPECT_EQ(outil_en_json(o).contains("_meta"), o.nom == "pelkor_lire") << o.nom;
  EXPECT_EQ(outil_en_json(trouver(v, "pelkor_lire"))["_meta"],
            Json({{"anthropic/maxResultSizeChars", 120000}}));
  EXPECT_NE(outil_en_json(trouver(v, "pelkor_lire"))["description"].get<std::string>().find(
                "copiez-les sur cet ordinateur"),
            std::string::npos);
  // Entry 3 is pelkor_lire in table order. Moving it keeps its content, so the renames show that
  // _meta depends on the name alone.
  Outil plus_long = std::move(v[3]);
  plus_long.nom = "pelkor_lire2";
  EXPECT_FALSE(outil_en_json(plus_long).contains("_meta"));
  plus_long.nom = "Pelkor_lire";
  EXPECT_FALSE(outil_en_json(plus_long).contains("_meta"));
}

}  // namespace
