// The catalogue as pelkor-mcp writes it: key order, escapes, and the `outils` command.
#include <gtest/gtest.h>

#include "catalogue.hpp"
#include "json.hpp"
#include "processus.hpp"

namespace {

// Returns the compact form of the named tool. An unknown name gives an empty string, which makes
// the find and starts_with checks fail rather than crash.
std::string ecrit(std::string_view nom) {
  for (const auto& o : outils())
    if (o.nom == nom) return en_compact(outil_en_json(o));
  return {};
}

TEST(OutilEcrit, ClesEnOrdreDesOctets) {
  const std::string lire = ecrit("pelkor_lire");
  // Keys are in byte order at every level, so "_meta", whose underscore is 0x5F, comes before the
  // lowercase "annotations", and the hints inside it are alphabetical.
  EXPECT_TRUE(lire.starts_with(
      R"({"_meta":{"anthropic/maxResultSizeChars":120000},"annotations":{"destructiveHint":false,)"
      R"("idempotentHint":true,"openWorldHint":false,"readOnlyHint":true,"title":"Lire un fichier"},)"
      R"("description":"Lit un fichier du coffre.)"))
      << lire;
  EXPECT_NE(
      lire.find(R"("inputSchema":{"additionalProperties":false,"properties":{"chemin":{)"
                R"("description":"Le fichier, relatif à la racine du périmètre.","maxLength":4096,)"
                R"("type":"string"},"debut":{"default":0,"description":)"),
      std::string::npos);
  EXPECT_TRUE(lire.ends_with(R"("required":["chemin"],"type":"object"},"name":"pelkor_lire",)"
                             R"("title":"Lire un fichier"})"));

  EXPECT_NE(ecrit("pelkor_renommer")
                .find(R"("annotations":{"destructiveHint":true,"idempotentHint":true,)"
                      R"("openWorldHint":false,"readOnlyHint":false,"title":"Renommer"})"),
            std::string::npos);
  const std::string chercher = ecrit("pelkor_chercher");
  EXPECT_NE(chercher.find(R"("properties":{"dans":{)"), std::string::npos);
  const char* ordre[] = {R"("dans":{)",          R"("genre":{)",         R"("limite":{)",
                         R"("modifie_apres":{)", R"("modifie_avant":{)", R"("texte":{)"};
  // Compares each pair of neighbouring property names; a missing name returns npos and fails the
  // comparison.
  for (size_t i = 1; i < std::size(ordre); ++i)
    EXPECT_LT(chercher.find(ordre[i - 1]), chercher.find(ordre[i]));
  EXPECT_NE(ecrit("pelkor_telecharger")
                .find(R"("vers":{"default":"~/Downloads","description":"Le dossier de ce Mac)"),
            std::string::npos);
}

TEST(OutilEcrit, CheminVideEchappe) {
  // Descriptions that mention "" for the root must have those quotes escaped as \".
  EXPECT_NE(ecrit("pelkor_lister").find(R"(du jeton (\"\" pour la racine))"), std::string::npos);
  EXPECT_NE(ecrit("pelkor_deplacer").find(R"(périmètre. \"\" pour la racine.")"),
            std::string::npos);
}

TEST(CommandeOutils, DouzeObjetsSansJetonNiApplication) {
  // Runs with no token and a data folder that does not exist, so outils must work without either.
  const Issue r = lancer(
      PELKOR_MCP, {.arguments = {"outils"},
                   .env = {{"PELKOR_JETON", std::nullopt}, {"XDG_DATA_HOME", "/nulle-part"}}});
  ASSERT_EQ(r.statut, 0);
  EXPECT_EQ(r.erreurs, "");
  Json attendu = Json::array();
  for (const auto& o : outils()) attendu.push_back(outil_en_json(o));
  // The output must be exactly the pretty form of the catalogue array, with one newline after it.
  EXPECT_EQ(r.sortie, en_joli(attendu) + "\n");
  const Json lu = Json::parse(r.sortie);
  // The array keeps the order of outils(): twelve tools, from pelkor_etat to pelkor_tache.
  ASSERT_EQ(lu.size(), 12u);
  EXPECT_EQ(lu[0]["name"], "pelkor_etat");
  EXPECT_EQ(lu[11]["name"], "pelkor_tache");
  // In the pretty form, tool keys sit at four spaces and the keys inside _meta at six.
  EXPECT_NE(
      r.sortie.find("    \"_meta\": {\n      \"anthropic/maxResultSizeChars\": 120000\n    },\n"),
      std::string::npos);
}

}  // namespace
