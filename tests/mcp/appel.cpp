// pelkor-mcp appel as a process against the stand-in application.
#include <gtest/gtest.h>
#include <unistd.h>

#include "appli_ia.hpp"
#include "processus.hpp"

namespace {

// Exact standard-error text expected whenever the token is missing or malformed, whatever the
// arguments.
const std::string sans_jeton =
    "JETON_ABSENT : pelkor-mcp n'a pas de jeton valable : la variable d'environnement "
    "PELKOR_JETON doit contenir le jeton donné par l'application Pelkor Rodor (Réglages, « Accès "
    "pour les IA »).\n";
// Exact standard-error text expected for arguments that are not one JSON object, and for a tool
// name that is not UTF-8.
const std::string mauvais_arguments =
    "ARGUMENTS : les arguments sont un objet JSON, par exemple '{\"chemin\": \"Factures\"}'.\n";

// Builds the two-space indented error object the relay prints on standard output, ending with a
// newline. texte is inserted raw, so callers pass it already JSON-escaped, as the refus case does
// with its quoted file name.
std::string echec(const std::string& code, const std::string& texte) {
  return "{\n  \"erreur\": {\n    \"code\": \"" + code + "\",\n    \"texte\": \"" + texte +
         "\"\n  }\n}\n";
}

// Runs the relay's appel subcommand with the tool name and optional arguments in mots.
// XDG_DATA_HOME points the relay at the folder where AppliIa listens. The default token has the
// valid form, and std::nullopt is what the tests use for "no token".
Issue appel(const std::string& xdg, std::vector<std::string> mots,
            std::optional<std::string> jeton = jeton_valable()) {
  mots.insert(mots.begin(), "appel");
  return lancer(PELKOR_MCP,
                {.arguments = mots, .env = {{"PELKOR_JETON", jeton}, {"XDG_DATA_HOME", xdg}}});
}

// The wildcard rule answers every tool with ok. The journal then shows each request as one compact
// JSON line with the token, relay version and client name. Arguments are re-serialized with sorted
// keys, a quoted tool name is escaped, and missing or blank arguments are sent as {}.
TEST(Appel, EnvoieLaLigneDeLAppel) {
  DossierTemporaire xdg;
  AppliIa appli(xdg.chemin(), {.script = R"(* ligne {"ok":true})"});
  ASSERT_TRUE(appli.prete());
  const auto issue =
      appel(xdg.chemin(), {"pelkor_lister", R"({"page":2,"chemin":"Factures/2026"})"});
  EXPECT_EQ(issue.statut, 0);
  // A successful answer without resultat prints an empty object and exits with status 0.
  EXPECT_EQ(issue.sortie, "{}\n");
  EXPECT_EQ(issue.erreurs, "");
  EXPECT_EQ(appel(xdg.chemin(), {"outil \"inconnu\""}).statut, 0);
  EXPECT_EQ(appel(xdg.chemin(), {"pelkor_etat", " {} \n"}).statut, 0);
  const std::string debut = R"({"v":1,"jeton":")" + jeton_valable() +
                            R"(","relais":"0.6.8","client":"pelkor-mcp appel 0.6.8","appel":{)";
  EXPECT_EQ(
      appli.journal(),
      (std::vector<std::string>{
          debut + R"("outil":"pelkor_lister","arguments":{"chemin":"Factures/2026","page":2}}})",
          debut + R"("outil":"outil \"inconnu\"","arguments":{}}})",
          debut + R"("outil":"pelkor_etat","arguments":{}}})"}));
}

// One parameterized case: the pelkor_lire rule given to the application, the exact standard output
// expected, and the exit status.
struct Cas {
  const char* nom;
  const char* regle;
  std::string sortie;
  int statut;
};

// Lets gtest name a case by nom in failure messages instead of dumping its bytes.
void PrintTo(const Cas& cas, std::ostream* os) {
  *os << cas.nom;
}

class Issues : public testing::TestWithParam<Cas> {};

// Only the application's answer changes between cases. Standard error must stay empty, so every
// outcome is reported on standard output alone.
TEST_P(Issues, ValeurImprimeeEtStatut) {
  DossierTemporaire xdg;
  AppliIa appli(xdg.chemin(), {.script = std::string("pelkor_lire ") + GetParam().regle});
  ASSERT_TRUE(appli.prete());
  const auto issue = appel(xdg.chemin(), {"pelkor_lire", R"({"chemin":"a.txt"})"});
  EXPECT_EQ(issue.sortie, GetParam().sortie);
  EXPECT_EQ(issue.statut, GetParam().statut);
  EXPECT_EQ(issue.erreurs, "");
}

// A refusal or a result marked as error exits with status 1. A result may come as an object or as
// a positional array, and both print the same way. The structure is printed when present,
// otherwise the content list. A result with neither, or a connection closed without an answer,
// becomes PRISE_ILLISIBLE. Output uses two-space indentation and sorted keys, so 2.5e0 prints as
// 2.5.
const Cas cas_issues[] = {
    {"refus", R"(ligne {"ok":false,"code":"ABSENT","texte":"Le fichier \"a.txt\" n'existe pas."})",
     echec("ABSENT", R"(Le fichier \"a.txt\" n'existe pas.)"), 1},
    {"refus_sans_code_ni_texte", R"(ligne {"ok":false,"outils":["x"]})",
     "{\n  \"erreur\": {\n    \"code\": null,\n    \"texte\": null\n  }\n}\n", 1},
    {"succes_sans_resultat", R"(ligne {"ok":true})", "{}\n", 0},
    {"structure_seule",
     R"(ligne {"ok":true,"resultat":{"erreur":false,"contenu":[{"genre":"texte","texte":"x"}],)"
     R"("structure":{"b":[1,2.5e0,-3,{}],"a":"é\u0001"}}})",
     "{\n  \"a\": \"é\\u0001\",\n  \"b\": [\n    1,\n    2.5,\n    -3,\n    {}\n  ]\n}\n", 0},
    {"structure_d_une_erreur", R"(ligne {"ok":true,"resultat":[true,[],false]})", "false\n", 1},
    {"contenu_d_une_erreur",
     R"(ligne {"ok":true,"resultat":{"erreur":true,"contenu":[["texte","a\nb"],)"
     R"({"mime":"image/png","genre":"image","donnees":"pas du base64"}]}})",
     "{\n  \"contenu\": [\n    {\n      \"genre\": \"texte\",\n      \"texte\": \"a\\nb\"\n    },\n"
     "    {\n      \"donnees\": \"pas du base64\",\n      \"genre\": \"image\",\n"
     "      \"mime\": \"image/png\"\n    }\n  ]\n}\n",
     1},
    {"contenu_vide", R"(ligne {"ok":true,"resultat":{"erreur":false,"contenu":[]}})",
     "{\n  \"contenu\": []\n}\n", 0},
    {"reponse_illisible", R"(ligne {"ok":true,"resultat":{"erreur":false}})",
     echec("PRISE_ILLISIBLE",
           "L'application Pelkor Rodor a répondu de façon inattendue. Réessayez ; si cela se "
           "reproduit, l'abonné peut redémarrer l'application."),
     1},
    {"fermeture_sans_reponse", "fermer",
     echec("PRISE_ILLISIBLE",
           "L'application Pelkor Rodor a répondu de façon inattendue. Réessayez ; si cela se "
           "reproduit, l'abonné peut redémarrer l'application."),
     1},
};
// Names each instance after its case, so failures read as
// Appel/Issues.ValeurImprimeeEtStatut/refus.
INSTANTIATE_TEST_SUITE_P(Appel, Issues, testing::ValuesIn(cas_issues),
                         [](const auto& info) { return std::string(info.param.nom); });

// No application is started in this folder, so nothing listens there and the relay reports
// APPLI_FERMEE with status 1.
TEST(Appel, ApplicationFermee) {
  DossierTemporaire xdg;
  const auto issue = appel(xdg.chemin(), {"pelkor_etat"});
  EXPECT_EQ(issue.statut, 1);
  EXPECT_EQ(issue.sortie,
            echec("APPLI_FERMEE",
                  "Pelkor Rodor n'est pas ouvert sur ce Mac. Demandez à l'abonné d'ouvrir "
                  "l'application Pelkor Rodor (elle se range ensuite dans la barre des menus), "
                  "puis réessayez."));
  EXPECT_EQ(issue.erreurs, "");
}

TEST(Appel, CheminTropLong) {
  DossierTemporaire xdg;
  // The 80-character folder name makes the local socket path too long, which is reported as
  // APPLI_FERMEE with its own text.
  const std::string long_ = xdg.chemin() + "/" + std::string(80, 'x');
  const auto issue = appel(long_, {"pelkor_etat"});
  EXPECT_EQ(issue.statut, 1);
  EXPECT_EQ(issue.sortie, echec("APPLI_FERMEE",
                                "Le dossier de l'application Pelkor Rodor a un chemin trop long "
                                "pour sa prise locale."));
}

TEST(Appel, PairDUnAutreCompteNeRecoitRien) {
  // AppliIa can only listen as another user when run by root, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "il faut root pour écouter sous un autre utilisateur";
  DossierTemporaire xdg;
  AppliIa appli(xdg.chemin(), {.script = R"(* ligne {"ok":true})", .en_plus = {"--autre-uid"}});
  ASSERT_TRUE(appli.prete());
  const auto issue = appel(xdg.chemin(), {"pelkor_etat"});
  EXPECT_EQ(issue.statut, 1);
  EXPECT_EQ(issue.sortie,
            echec("PRISE_INCONNUE",
                  "Le programme qui répond à la place d'Pelkor Rodor n'est pas l'application "
                  "signée : rien ne lui a été envoyé, pas même le jeton. Prévenez l'abonné."));
  // The empty journal shows the relay checked the peer before writing anything, the token
  // included.
  EXPECT_TRUE(appli.journal().empty());
}

// The token is looked at before the arguments and the tool name; no failure
// reaches the application.
TEST(Appel, JetonPuisArguments) {
  // Every call below must stop inside the relay; the journal is checked empty only after all of
  // them.
  DossierTemporaire xdg;
  AppliIa appli(xdg.chemin(), {.script = R"(* ligne {"ok":true})"});
  ASSERT_TRUE(appli.prete());
  // With no token, or a token too short for the expected form, the same message appears even
  // though the arguments "[]" are invalid. This shows the token is checked first.
  const std::vector<std::optional<std::string>> jetons = {std::nullopt, "pkria01_court"};
  for (const auto& jeton : jetons) {
    const auto issue = appel(xdg.chemin(), {"pelkor_etat", "[]"}, jeton);
    EXPECT_EQ(issue.statut, 1);
    EXPECT_EQ(issue.sortie, "");
    EXPECT_EQ(issue.erreurs, sans_jeton);
  }
  // 127 opening then 127 closing brackets. Wrapped in {"a": ...} that makes 128 levels, one too
  // many. The final call uses 126 brackets plus the object, 127 levels, and succeeds.
  const std::string profond = std::string(127, '[') + std::string(127, ']');
  // None of these is a single JSON object: an array, null, empty text, a truncated object,
  // trailing text, a quoted string, and nesting that is too deep. Each one exits with status 2.
  const std::vector<std::string> illisibles = {
      "[]", "null", "", "{", "{} x", "\"{}\"", "{\"a\":" + profond + "}"};
  for (const auto& arguments : illisibles) {
    const auto issue = appel(xdg.chemin(), {"pelkor_etat", arguments});
    EXPECT_EQ(issue.statut, 2) << arguments;
    EXPECT_EQ(issue.sortie, "");
    EXPECT_EQ(issue.erreurs, mauvais_arguments);
  }
  // A tool name that is not UTF-8 could not be written in the request.
  for (const std::string nom : {"\xff", "pelkor_\xc3", "\xed\xa0\x80"}) {
    const auto issue = appel(xdg.chemin(), {nom});
    EXPECT_EQ(issue.statut, 2) << nom;
    EXPECT_EQ(issue.sortie, "");
    EXPECT_EQ(issue.erreurs, mauvais_arguments);
    // Without a token, even a non-UTF-8 name reports the missing token, which confirms the order
    // of the checks.
    EXPECT_EQ(appel(xdg.chemin(), {nom, "{}"}, std::nullopt).erreurs, sans_jeton);
  }
  EXPECT_TRUE(appli.journal().empty());
  // One level less is accepted and exits with 0, so the limit is exact.
  const auto issue = appel(xdg.chemin(), {"pelkor_etat", "{\"a\":" + profond.substr(1, 252) + "}"});
  EXPECT_EQ(issue.statut, 0);
}

}  // namespace
