// pelkor-mcp as an MCP server, run as a process against the stand-in
// application: what the client sees of the tool list, of tool calls and their
// failures, of the client label sent on, and of requests served side by side.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <sstream>
#include <thread>

#include "appli_ia.hpp"
#include "prise.hpp"
#include "processus.hpp"
#include "reglages.hpp"
#include "session_mcp.hpp"

namespace {

const std::vector<std::string> catalogue = {"pelkor_etat",          "pelkor_lister",
                                            "pelkor_chercher",      "pelkor_lire",
                                            "pelkor_telecharger",   "pelkor_envoyer",
                                            "pelkor_creer_dossier", "pelkor_renommer",
                                            "pelkor_deplacer",      "pelkor_mettre_a_la_corbeille",
                                            "pelkor_partager",      "pelkor_tache"};

const std::string texte_illisible =
    "L'application Pelkor Rodor a répondu de façon inattendue. Réessayez ; si cela se reproduit, "
    "l'abonné peut redémarrer l'application.";

// The sanitizer keeps freed memory aside to catch late uses; that memory is
// its own, not the server's.
void sans_quarantaine([[maybe_unused]] std::map<std::string, std::optional<std::string>>& env) {
#if defined(__SANITIZE_ADDRESS__)
  env["ASAN_OPTIONS"] = "quarantine_size_mb=0";
#endif
}

// A data folder with or without the stand-in, and a server on it.
struct Banc {
  explicit Banc(std::optional<std::string> script, bool avec_jeton = true) {
    if (script)
      appli.emplace(xdg.chemin(), AppliIa::Options{.script = *script});
    else
      ::mkdir((xdg.chemin() + "/rodor.pelkor.bureau").c_str(), 0700);
    std::map<std::string, std::optional<std::string>> env = {{"XDG_DATA_HOME", xdg.chemin()},
                                                             {"PELKOR_JETON", std::nullopt}};
    if (avec_jeton) env["PELKOR_JETON"] = jeton_valable();
    sans_quarantaine(env);
    session.emplace(env);
  }
  DossierTemporaire xdg;
  std::optional<AppliIa> appli;
  std::optional<SessionMcp> session;
};

std::vector<std::string> noms(const Json& reponse) {
  std::vector<std::string> n;
  for (const auto& outil : reponse["result"]["tools"]) n.push_back(outil["name"]);
  return n;
}

Json appel(std::string_view outil, const Json& arguments = nullptr) {
  Json params = {{"name", outil}};
  if (!arguments.is_null()) params["arguments"] = arguments;
  return params;
}

Json erreur_outil(std::string_view code, std::string_view texte) {
  return {
      {"content", {{{"type", "text"}, {"text", std::string(code) + " : " + std::string(texte)}}}},
      {"structuredContent", {{"erreur", {{"code", code}, {"texte", texte}}}}},
      {"isError", true}};
}

TEST(Serveur, InitialisationDecritLeRelais) {
  Banc banc(std::nullopt);
  SessionMcp& s = *banc.session;
  const Json r = s.initialiser();
  EXPECT_EQ(r["result"]["protocolVersion"], "2025-06-18");
  EXPECT_EQ(r["result"]["capabilities"], Json({{"tools", Json::object()}}));
  const Json& info = r["result"]["serverInfo"];
  EXPECT_EQ(info["name"], "pelkor-cloud");
  EXPECT_EQ(info["title"], "Pelkor Rodor");
  EXPECT_EQ(info["version"], "0.6.8");
  EXPECT_EQ(info["description"],
            "Le coffre chiffré de l'abonné, par l'application Pelkor Rodor ouverte sur son "
            "ordinateur.");
  EXPECT_EQ(info["websiteUrl"], "https://" PELKOR_SITE "/ia");
  EXPECT_FALSE(info.contains("icons"));
  const std::string consignes = r["result"]["instructions"];
  EXPECT_EQ(consignes.size(), 1019u);
  EXPECT_NE(consignes.find("ouverte sur son ordinateur, qui"), std::string::npos);
  EXPECT_NE(consignes.find("avec « / » entre les noms ; \"\" est la racine. Commencez par "
                           "pelkor_etat."),
            std::string::npos);
  EXPECT_EQ(s.terminer(), 0);
}

// One row per kind of answer that the client gets without the application.
TEST(Serveur, TableDeRepartition) {
  const std::string versions =
      R"(["2024-11-05","2025-03-26","2025-06-18","2025-11-25","2026-07-28"])";
  const std::vector<std::pair<std::string, std::string>> cas = {
      {requete(1, "ping"), R"({"jsonrpc":"2.0","id":1,"result":{}})"},
      {requete(2, "resources/list"), R"({"jsonrpc":"2.0","id":2,"result":{"resources":[]}})"},
      {requete(3, "completion/complete"),
       R"({"jsonrpc":"2.0","id":3,"result":{"completion":{"values":[]}}})"},
      {requete(4, "prompts/get"),
       R"({"jsonrpc":"2.0","id":4,"error":{"code":-32601,"message":"prompts/get"}})"},
      {requete(5, "tasks/get"),
       R"({"jsonrpc":"2.0","id":5,"error":{"code":-32601,"message":"tasks/get"}})"},
      {requete(6, "outils/inconnu"),
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32601,"message":"outils/inconnu"}})"},
      {requete(7, "tools/list",
               {{"_meta", {{"io.modelcontextprotocol/protocolVersion", "2030-01-01"}}}}),
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32022,"message":"Unsupported protocol version","data":{"requested":"2030-01-01","supported":)" +
           versions + "}}}"},
      {requete(8, "server/discover"),
       R"({"jsonrpc":"2.0","id":8,"error":{"code":-32602,"message":"request _meta is missing or has malformed required fields: io.modelcontextprotocol/protocolVersion, io.modelcontextprotocol/clientCapabilities"}})"},
      {"[1,2",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request"}})"},
  };
  Banc banc(std::nullopt);
  SessionMcp& s = *banc.session;
  s.initialiser();
  for (const auto& [ligne, reponse] : cas) {
    s.envoyer(ligne);
    EXPECT_EQ(s.lire(), reponse) << ligne;
  }
  EXPECT_EQ(s.terminer(), 0);
}

TEST(Serveur, SansJetonToutLeCatalogueEtAucunAppel) {
  Banc banc("* fermer", false);
  SessionMcp& s = *banc.session;
  s.initialiser();
  s.envoyer(requete(1, "tools/list"));
  const Json liste = s.reponse(1);
  EXPECT_EQ(noms(liste), catalogue);
  for (const auto& outil : liste["result"]["tools"]) {
    EXPECT_EQ(outil.contains("_meta"), outil["name"] == "pelkor_lire");
    EXPECT_EQ(outil["annotations"].size(), 5u);
  }
  s.envoyer(requete(2, "tools/call", appel("pelkor_etat")));
  EXPECT_EQ(s.reponse(2)["result"],
            erreur_outil("JETON_ABSENT",
                         "pelkor-mcp n'a pas de jeton valable : la variable d'environnement "
                         "PELKOR_JETON doit contenir le jeton donné par l'application Pelkor "
                         "Rodor (Réglages, « Accès pour les IA »)."));
  EXPECT_EQ(s.terminer(), 0);
  EXPECT_TRUE(banc.appli->journal().empty());
  EXPECT_TRUE(banc.appli->evenements().empty());
}

TEST(Serveur, LaListeDeLApplicationRestreintLeCatalogue) {
  struct Cas {
    std::optional<std::string> script;
    std::vector<std::string> attendus;
  };
  const std::vector<Cas> cas = {
      {R"(- ligne {"ok":true,"outils":["pelkor_tache","pelkor_etat"]})",
       {"pelkor_etat", "pelkor_tache"}},
      {R"(- ligne {"ok":true,"outils":["pelkor_lire","pelkor_lire"]})", {"pelkor_lire"}},
      {R"(- ligne {"ok":true,"outils":["Pelkor_etat","pelkor_etat ","autre"]})", {}},
      {R"(- ligne {"ok":true,"outils":[]})", catalogue},
      {R"(- ligne {"ok":true,"resultat":{"erreur":false,"contenu":[]}})", catalogue},
      {R"(- ligne {"ok":false,"outils":["pelkor_etat"]})", catalogue},
      {"- fermer", catalogue},
      {"- ligne pas du JSON", catalogue},
      {"- delai 5000 ligne {\"ok\":true,\"outils\":[\"pelkor_etat\"]}", catalogue},  // 3 s limit
      {std::nullopt, catalogue},  // no application
  };
  for (const Cas& c : cas) {
    Banc banc(c.script);
    SessionMcp& s = *banc.session;
    s.initialiser();
    s.envoyer(requete(1, "tools/list"));
    EXPECT_EQ(noms(s.reponse(1)), c.attendus) << c.script.value_or("(aucune application)");
    EXPECT_EQ(s.terminer(), 0);
  }
}

TEST(Serveur, LaDemandeDeListeNommeLeClientSansAppel) {
  Banc banc(R"(- ligne {"ok":true,"outils":["pelkor_etat"]})");
  SessionMcp& s = *banc.session;
  s.initialiser();
  s.envoyer(requete(1, "tools/list"));
  s.reponse(1);
  EXPECT_EQ(s.terminer(), 0);
  EXPECT_EQ(banc.appli->journal(),
            std::vector<std::string>{R"({"v":1,"jeton":")" + jeton_valable() +
                                     R"(","relais":"0.6.8","client":"essai 1.2"})"});
}

TEST(Serveur, IssuesDUnAppel) {
  const std::string script = R"(
refus ligne {"ok":false}
absent ligne {"ok":false,"code":"ABSENT"}
vide ligne {"ok":false,"code":"","texte":""}
refus_avec_resultat ligne {"ok":false,"code":"NON","texte":"Non.","resultat":{"erreur":false,"contenu":[{"genre":"texte","texte":"caché"}]}}
sans_resultat ligne {"ok":true}
illisible ligne {"ok":tru}
ferme fermer
en_erreur ligne {"ok":true,"resultat":{"erreur":true,"contenu":[{"genre":"texte","texte":"a"},{"genre":"texte","texte":"b"}]}}
structure_nulle ligne {"ok":true,"resultat":{"erreur":false,"contenu":[],"structure":null}}
structure ligne {"ok":true,"resultat":[false,[["texte",""]],{"b":[1,-2,2.5],"a":"é"}]}
images ligne {"ok":true,"resultat":{"erreur":false,"contenu":[{"genre":"image","mime":"image/png","donnees":"iVBORw0KGgo="},{"genre":"image","mime":"","donnees":""},{"genre":"image","mime":"x","donnees":"data:image/png;base64,AAAA"},{"genre":"image","mime":"x","donnees":"ab-_"},{"genre":"image","mime":"x","donnees":"YWI"},{"genre":"image","mime":"x","donnees":"YWJj\nZGVm"},{"genre":"image","mime":"x","donnees":"YR=="},{"genre":"image","mime":"x","donnees":"YWJ="},{"genre":"image","mime":"x","donnees":"YQ=="},{"genre":"image","mime":"bizarre/*","donnees":"YWI="},{"genre":"image","mime":"x","donnees":"YWJj YWJ"},{"genre":"texte","texte":"après"}]}}
seules_images ligne {"ok":true,"resultat":{"erreur":false,"contenu":[{"genre":"image","mime":"x","donnees":"=AAA"}]}}
tableau ligne {"ok":true,"resultat":{"erreur":false,"contenu":[{"genre":"texte","texte":"deux"}],"structure":[{"b":1,"a":"é"},2]}}
texte_deja_la ligne {"ok":true,"resultat":{"erreur":false,"contenu":[{"genre":"texte","texte":"\"mot\""}],"structure":"mot"}}
nombre_en_erreur ligne {"ok":true,"resultat":{"erreur":true,"contenu":[],"structure":42}}
booleen_apres_image ligne {"ok":true,"resultat":{"erreur":false,"contenu":[{"genre":"image","mime":"x","donnees":"YQ=="}],"structure":false}}
)";
  struct Cas {
    std::string outil;
    Json resultat;
  };
  const Json non_erreur = false;
  const std::vector<Cas> cas = {
      {"refus", erreur_outil("REFUS", "L'application a refusé la demande.")},
      {"absent", erreur_outil("ABSENT", "L'application a refusé la demande.")},
      {"vide", erreur_outil("", "")},
      {"refus_avec_resultat", erreur_outil("NON", "Non.")},
      {"sans_resultat", erreur_outil("PRISE_ILLISIBLE", texte_illisible)},
      {"illisible", erreur_outil("PRISE_ILLISIBLE", texte_illisible)},
      {"ferme", erreur_outil("PRISE_ILLISIBLE", texte_illisible)},
      {"en_erreur",
       {{"content", {{{"type", "text"}, {"text", "a"}}, {{"type", "text"}, {"text", "b"}}}},
        {"isError", true}}},
      {"structure_nulle", {{"content", Json::array()}, {"isError", false}}},
      {"structure",
       {{"content", {{{"type", "text"}, {"text", ""}}}},
        {"structuredContent", {{"a", "é"}, {"b", {1, -2, 2.5}}}},
        {"isError", false}}},
      {"images",
       {{"content",
         {{{"type", "image"}, {"data", "iVBORw0KGgo="}, {"mimeType", "image/png"}},
          {{"type", "image"}, {"data", ""}, {"mimeType", ""}},
          {{"type", "image"}, {"data", "YQ=="}, {"mimeType", "x"}},
          {{"type", "image"}, {"data", "YWI="}, {"mimeType", "bizarre/*"}},
          {{"type", "text"}, {"text", "après"}}}},
        {"isError", false}}},
      {"seules_images", {{"content", Json::array()}, {"isError", false}}},
      // A structure that is no object goes out as text, never as structured content.
      {"tableau",
       {{"content",
         {{{"type", "text"}, {"text", "deux"}},
          {{"type", "text"}, {"text", R"([{"a":"é","b":1},2])"}}}},
        {"isError", false}}},
      {"texte_deja_la",
       {{"content", {{{"type", "text"}, {"text", "\"mot\""}}}}, {"isError", false}}},
      {"nombre_en_erreur", {{"content", {{{"type", "text"}, {"text", "42"}}}}, {"isError", true}}},
      {"booleen_apres_image",
       {{"content",
         {{{"type", "image"}, {"data", "YQ=="}, {"mimeType", "x"}},
          {{"type", "text"}, {"text", "false"}}}},
        {"isError", false}}},
  };
  Banc banc(script);
  SessionMcp& s = *banc.session;
  s.initialiser();
  int id = 0;
  for (const Cas& c : cas) {
    s.envoyer(requete(++id, "tools/call", appel(c.outil, Json::object())));
    EXPECT_EQ(s.reponse(id)["result"], c.resultat) << c.outil;
  }
  EXPECT_EQ(s.terminer(), 0);
}

// The structure reaches the client in the relay's canonical form, byte for
// byte: keys in byte order, later duplicates winning, numbers and strings
// rewritten.
TEST(Serveur, StructureEnFormeCanonique) {
  Banc banc(
      R"(* ligne {"ok":true,"resultat":[false,[],{"\u0061":true,"b":[1,-0,2.5e0,-0.0,1E2,"\/\u00e9\u001B"],"a":{"d":1,"c":null,"d":[]}}]})");
  SessionMcp& s = *banc.session;
  s.initialiser();
  s.envoyer(requete(1, "tools/call", appel("pelkor_etat")));
  EXPECT_EQ(s.lire(),
            R"({"jsonrpc":"2.0","id":1,"result":{"content":[],"structuredContent":)"
            R"({"a":{"c":null,"d":[]},"b":[1,0,2.5,-0.0,100.0,"/é\u001b"]},"isError":false}})");
  EXPECT_EQ(s.terminer(), 0);
}

TEST(Serveur, LAppelPartTelQuelVersLApplication) {
  Banc banc(R"(* ligne {"ok":true,"resultat":{"erreur":false,"contenu":[]}})");
  SessionMcp& s = *banc.session;
  s.initialiser();
  s.envoyer(requete(1, "tools/call", appel("outil_inconnu")));
  s.reponse(1);
  s.envoyer(requete(
      2, "tools/call",
      appel("pelkor_lister", Json::parse(R"({"page":2,"chemin":"Factures/2026","x":1e2})"))));
  s.reponse(2);
  EXPECT_EQ(s.terminer(), 0);
  const std::string debut =
      R"({"v":1,"jeton":")" + jeton_valable() + R"(","relais":"0.6.8","client":"essai 1.2",)";
  EXPECT_EQ(
      banc.appli->journal(),
      (std::vector<std::string>{
          debut + R"("appel":{"outil":"outil_inconnu","arguments":{}}})",
          debut +
              R"("appel":{"outil":"pelkor_lister","arguments":{"chemin":"Factures/2026","page":2,"x":100.0}}})"}));
}

// Each failure of the exchange reaches the client as the tool error of its kind.
TEST(Serveur, EchecsDeLEchange) {
  struct Cas {
    std::string sous_dossier;        // appended to XDG_DATA_HOME
    std::vector<std::string> appli;  // options of the stand-in; none: no application
    ErreurPrise attendue;
  };
  std::vector<Cas> cas = {
      {"", {}, {ErreurPrise::AppliFermee}},
      {"/" + std::string(90, 'x'), {}, {ErreurPrise::CheminTropLong}},
  };
  if (::geteuid() == 0) cas.push_back({"", {"--autre-uid"}, {ErreurPrise::PriseInconnue}});
  for (const Cas& c : cas) {
    DossierTemporaire xdg;
    std::optional<AppliIa> appli;
    if (!c.appli.empty())
      appli.emplace(xdg.chemin(),
                    AppliIa::Options{.script = "* ligne {\"ok\":true}", .en_plus = c.appli});
    SessionMcp s(
        {{"XDG_DATA_HOME", xdg.chemin() + c.sous_dossier}, {"PELKOR_JETON", jeton_valable()}});
    s.initialiser();
    s.envoyer(requete(1, "tools/call", appel("pelkor_etat")));
    EXPECT_EQ(s.reponse(1)["result"], erreur_outil(c.attendue.code(), c.attendue.texte()))
        << c.attendue.code();
    EXPECT_EQ(s.terminer(), 0);
    if (appli) {
      EXPECT_TRUE(appli->journal().empty());  // not even the token went out
    }
  }
}

TEST(Serveur, LibelleDuClient) {
  struct Cas {
    std::string client_info;  // at "initialize"
    Json meta;                // of the call
    std::optional<std::string> libelle;
  };
  const std::string cle = "io.modelcontextprotocol/clientInfo";
  const std::vector<Cas> cas = {
      {R"({"name":"init","version":"1"})", nullptr, "init 1"},
      {R"({"name":"init","version":"1"})", {{cle, {{"name", "meta"}, {"version", "2"}}}}, "meta 2"},
      {R"({"name":"init","version":"1"})",
       {{cle, {"tab", nullptr, "3", nullptr, nullptr, nullptr}}},
       "tab 3"},
      {R"({"name":"init","version":"1"})", {{cle, {{"name", "meta"}}}}, "init 1"},
      {R"({"name":"init","version":"1"})", {{cle, "meta 2"}}, "init 1"},
      {R"({"name":"init","version":"1"})",
       {{cle, {{"name", "m"}, {"version", "2"}, {"title", 5}}}},
       "init 1"},
      {R"({"name":"","version":""})", nullptr, " "},
      {R"({"nom":"init"})", {{cle, {{"name", "meta"}}}}, std::nullopt},
  };
  for (const Cas& c : cas) {
    Banc banc(R"(* ligne {"ok":true,"resultat":{"erreur":false,"contenu":[]}})");
    SessionMcp& s = *banc.session;
    s.initialiser(c.client_info);
    Json params = appel("pelkor_etat");
    if (!c.meta.is_null()) params["_meta"] = c.meta;
    s.envoyer(requete(1, "tools/call", params));
    s.reponse(1);
    EXPECT_EQ(s.terminer(), 0);
    const auto journal = banc.appli->journal();
    ASSERT_EQ(journal.size(), 1u);
    const Json demande = Json::parse(journal[0]);
    EXPECT_EQ(
        demande.contains("client") ? std::optional<std::string>(demande["client"]) : std::nullopt,
        c.libelle)
        << c.client_info << " " << c.meta;
  }
}

// A request of the newest version may come before the handshake, even one that
// is refused: the identity given by "initialize" still names every later call.
TEST(Serveur, LIdentiteSurvitAUneDecouverte) {
  const Json meta = {{"io.modelcontextprotocol/protocolVersion", "2026-07-28"},
                     {"io.modelcontextprotocol/clientCapabilities", Json::object()}};
  for (const Json& params : {Json::object(), Json{{"_meta", meta}}}) {
    Banc banc(R"(* ligne {"ok":true,"resultat":{"erreur":false,"contenu":[]}})");
    SessionMcp& s = *banc.session;
    s.envoyer(requete("d", "server/discover", params));
    EXPECT_EQ(s.reponse("d").contains("result"), params.contains("_meta"));
    s.initialiser();
    s.envoyer(requete(1, "tools/call", appel("pelkor_etat")));
    s.reponse(1);
    s.envoyer(requete(2, "tools/list"));
    s.reponse(2);
    EXPECT_EQ(s.terminer(), 0);
    const auto journal = banc.appli->journal();
    ASSERT_EQ(journal.size(), 2u) << params;
    for (const auto& ligne : journal)
      EXPECT_EQ(Json::parse(ligne)["client"], "essai 1.2") << params;
  }
}

TEST(Serveur, VersionRecenteSansPoigneeDeMain) {
  Banc banc(R"(
tableau ligne {"ok":true,"resultat":{"erreur":false,"contenu":[],"structure":[1,"a"]}}
* ligne {"ok":true,"resultat":{"erreur":false,"contenu":[{"genre":"texte","texte":"ok"}]}}
)");
  SessionMcp& s = *banc.session;
  const Json meta = {
      {"io.modelcontextprotocol/protocolVersion", "2026-07-28"},
      {"io.modelcontextprotocol/clientCapabilities", Json::object()},
      {"io.modelcontextprotocol/clientInfo", {{"name", "sans"}, {"version", "état"}}}};
  Json params = appel("pelkor_etat");
  params["_meta"] = meta;
  s.envoyer(requete(1, "tools/call", params));
  EXPECT_EQ(
      s.lire(),
      R"({"jsonrpc":"2.0","id":1,"result":{"resultType":"complete","content":[{"type":"text","text":"ok"}],"isError":false}})");
  s.envoyer(requete(2, "tools/list", {{"_meta", meta}}));
  const Json liste = s.reponse(2)["result"];
  EXPECT_EQ(liste["resultType"], "complete");
  EXPECT_EQ(liste["ttlMs"], 0);
  EXPECT_EQ(liste["cacheScope"], "private");
  EXPECT_EQ(liste["tools"].size(), 12u);
  // This version takes any JSON value as structured content.
  params = appel("tableau");
  params["_meta"] = meta;
  s.envoyer(requete(3, "tools/call", params));
  EXPECT_EQ(
      s.lire(),
      R"({"jsonrpc":"2.0","id":3,"result":{"resultType":"complete","content":[],"structuredContent":[1,"a"],"isError":false}})");
  EXPECT_EQ(s.terminer(), 0);
  EXPECT_EQ(Json::parse(banc.appli->journal().at(0))["client"], "sans état");
}

TEST(Serveur, UnAppelLentNeRetientNiPingNiListe) {
  Banc banc(R"(
lent delai 2000 ligne {"ok":true,"resultat":{"erreur":false,"contenu":[{"genre":"texte","texte":"enfin"}]}}
- ligne {"ok":true,"outils":["pelkor_etat"]}
)");
  SessionMcp& s = *banc.session;
  s.initialiser();
  s.envoyer(requete(1, "tools/call", appel("lent")));
  s.envoyer(requete(2, "ping"));
  s.envoyer(requete(3, "tools/list"));
  EXPECT_EQ(s.lire_json()["id"], 2);
  EXPECT_EQ(s.lire_json()["id"], 3);
  EXPECT_EQ(
      s.lire(),
      R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"enfin"}],"isError":false}})");
  EXPECT_EQ(s.terminer(), 0);
}

// A busy application: its queue of four is full at once and it takes the
// connections one at a time; every call waits for its turn within the five
// seconds of the connection instead of finding the application closed.
TEST(Serveur, UneApplicationOccupeeFaitAttendre) {
  DossierTemporaire xdg;
  AppliIa appli(xdg.chemin(),
                {.script = R"(* ligne {"ok":true,"resultat":{"erreur":false,"contenu":[]}})",
                 .en_plus = {"--file-attente", "4", "--accepter-apres", "2"}});
  ASSERT_TRUE(appli.prete());
  SessionMcp s({{"XDG_DATA_HOME", xdg.chemin()}, {"PELKOR_JETON", jeton_valable()}});
  s.initialiser();
  constexpr int n = 300;
  for (int id = 1; id <= n; ++id) s.envoyer(requete(id, "tools/call", appel("pelkor_etat")));
  int reussis = 0;
  std::string premier_echec;
  for (int i = 0; i < n; ++i) {
    const Json r = s.lire_json();
    if (r.is_object() && r["result"]["isError"] == false)
      ++reussis;
    else if (premier_echec.empty())
      premier_echec = r.dump();
  }
  EXPECT_EQ(reussis, n) << premier_echec;
  EXPECT_EQ(s.terminer(), 0);
  EXPECT_EQ(appli.journal().size(), static_cast<std::size_t>(n));
}

// Resident memory of a process in bytes: now ("VmRSS:") or at its peak ("VmHWM:").
std::size_t residente(pid_t pid, std::string_view champ = "VmRSS:") {
  std::istringstream etat(lire_fichier("/proc/" + std::to_string(pid) + "/status"));
  for (std::string ligne; std::getline(etat, ligne);)
    if (ligne.rfind(champ, 0) == 0) return std::stoull(ligne.substr(champ.size())) << 10;
  return 0;
}

// A client that sends without reading: the server stops reading while its
// answers wait, so its memory stays bounded, and once the client reads every
// answer arrives whole.
TEST(Serveur, UnClientQuiNeLitPasNeFaitPasEnflerLeServeur) {
  using namespace std::chrono_literals;
  constexpr std::size_t plafond = 64u << 20;
  constexpr int n = 20000;
  // No token: each list is the whole catalogue, answered at once.
  DossierTemporaire xdg;
  std::map<std::string, std::optional<std::string>> env = {{"XDG_DATA_HOME", xdg.chemin()},
                                                           {"PELKOR_JETON", std::nullopt}};
  sans_quarantaine(env);
  SessionMcp s(env);
  s.initialiser();
  std::thread ecriture([&] {
    for (int id = 1; id <= n; ++id) s.envoyer(requete(id, "tools/list"));
  });
  // Until the server holds still, its input left unread, or its memory passes the bound.
  std::size_t pic = 0, memoire = 0, non_lus = 0;
  for (int immobile = 0, tours = 0; immobile < 20 && pic < plafond && tours < 1200; ++tours) {
    std::this_thread::sleep_for(50ms);
    const std::size_t m = residente(s.pid()), l = s.octets_non_lus();
    immobile = m == memoire && l == non_lus && l > 0 ? immobile + 1 : 0;
    memoire = m;
    non_lus = l;
    pic = std::max(pic, m);
  }
  EXPECT_LT(pic, plafond);
  EXPECT_GT(non_lus, 0u);
  // Every answer is the same list under its own id.
  const auto sans_id = [](const std::string& ligne) { return ligne.substr(ligne.find(',', 22)); };
  const std::string premiere = s.lire();
  const std::string modele = sans_id(premiere);
  EXPECT_NE(modele.find(R"("name":"pelkor_tache")"), std::string::npos);
  std::set<std::string> ids = {premiere.substr(0, premiere.find(',', 22))};
  for (int i = 1; i < n; ++i) {
    const std::string ligne = s.lire();
    if (ligne.empty()) break;
    EXPECT_EQ(sans_id(ligne), modele);
    ids.insert(ligne.substr(0, ligne.find(',', 22)));
  }
  ecriture.join();
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(s.terminer(), 0);
}

// The answer of the call `id` whose reply is `resultat N` in the stand-in.
std::string reponse_de_taille(int id, std::size_t n) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"result":{"content":[{"type":"text","text":")" + std::string(n - 81, 'a') +
         R"("}],"isError":false}})";
}

// The id of an answer line of the form above.
int id_de(const std::string& ligne) {
  return std::atoi(ligne.c_str() + std::string_view(R"({"jsonrpc":"2.0","id":)").size());
}

// The ids of the next `n` answers, each checked to be that of a call whose
// reply is `resultat taille` in the stand-in.
std::set<int> ids_des_reponses(SessionMcp& s, int n, std::size_t taille) {
  std::set<int> ids;
  for (int i = 0; i < n; ++i) {
    const std::string ligne = s.lire();
    if (ligne.empty()) {
      ADD_FAILURE() << i << " réponses";
      break;
    }
    EXPECT_EQ(ligne, reponse_de_taille(id_de(ligne), taille));
    ids.insert(id_de(ligne));
  }
  return ids;
}

// Calls whose large answers come back while the client reads nothing: the
// replies wait in their sockets, so the server's memory stays bounded
// whatever the client asked, and once it reads every call is answered once,
// whole.
TEST(Serveur, LesReponsesDUnClientQuiNeLitPasAttendentDansLeursPrises) {
  using namespace std::chrono_literals;
  constexpr std::size_t plafond = 64u << 20, taille = 256u << 10;
  constexpr int n = 1000;
  Banc banc("* delai 2000 resultat " + std::to_string(taille));
  SessionMcp& s = *banc.session;
  s.initialiser();
  std::thread ecriture([&] {
    for (int id = 1; id <= n; ++id) s.envoyer(requete(id, "tools/call", appel("pelkor_lire")));
  });
  // Until answers wait in the output and the server holds still.
  std::size_t derniere = 0;
  for (int immobile = 0, tours = 0; immobile < 20 && tours < 1200; ++tours) {
    std::this_thread::sleep_for(50ms);
    const std::size_t m = residente(s.pid());
    immobile = m == derniere && s.octets_en_sortie() > 0 ? immobile + 1 : 0;
    derniere = m;
  }
  const std::set<int> ids = ids_des_reponses(s, n, taille);
  ecriture.join();
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(n));
  // The peak of the whole session: while the client read nothing, then as it read.
  EXPECT_LT(residente(s.pid(), "VmHWM:"), plafond);
  EXPECT_EQ(s.terminer(), 0);
}

// Calls with large arguments sent faster than the application answers: the
// server takes no more of them while those in progress hold too much, and
// every one is still relayed and answered.
TEST(Serveur, LesAppelsEnCoursRestentBornes) {
  constexpr std::size_t plafond = 128u << 20;
  constexpr int n = 150;
  Banc banc(R"(* delai 1000 ligne {"ok":true,"resultat":{"erreur":false,"contenu":[]}})");
  SessionMcp& s = *banc.session;
  s.initialiser();
  const Json arguments = {{"contenu", std::string(1u << 20, 'a')}};
  std::thread ecriture([&] {
    for (int id = 1; id <= n; ++id)
      s.envoyer(requete(id, "tools/call", appel("pelkor_envoyer", arguments)));
  });
  std::set<int> ids;
  for (int i = 0; i < n; ++i) {
    const Json r = s.lire_json();
    ASSERT_TRUE(r.is_object()) << i << " réponses";
    EXPECT_EQ(r["result"]["isError"], false);
    ids.insert(r["id"].get<int>());
  }
  ecriture.join();
  EXPECT_LT(residente(s.pid(), "VmHWM:"), plafond);
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(s.terminer(), 0);
  EXPECT_EQ(banc.appli->journal().size(), static_cast<std::size_t>(n));
}

// A call of `taille` bytes in all, whose arguments hold one long text.
std::string appel_de_taille(int id, std::string_view outil, std::size_t taille) {
  const std::size_t enveloppe = requete(id, "tools/call", appel(outil, {{"contenu", ""}})).size();
  return requete(id, "tools/call",
                 appel(outil, {{"contenu", std::string(taille - enveloppe, 'a')}}));
}

// The lines in progress never hold more than 32 MiB together: a call of 20 MiB
// is not taken while one of 24 MiB is in progress, whereas a ping beside the
// latter is answered.
TEST(Serveur, LesLignesEnCoursTiennentDansLeurBorne) {
  using namespace std::chrono_literals;
  Banc banc(R"(
grande scinder 0 signal ligne {"ok":true,"resultat":{"erreur":false,"contenu":[]}}
* ligne {"ok":true,"resultat":{"erreur":false,"contenu":[]}}
)");
  SessionMcp& s = *banc.session;
  s.initialiser();
  s.envoyer(appel_de_taille(1, "grande", 24u << 20));
  s.envoyer(requete(2, "ping"));
  EXPECT_EQ(s.lire(), R"({"jsonrpc":"2.0","id":2,"result":{}})");
  s.envoyer(appel_de_taille(3, "pelkor_envoyer", 20u << 20));
  s.envoyer(requete(4, "ping"));
  // Time enough for the second call to reach the application, were it taken.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(banc.appli->journal().size(), 1u);
  banc.appli->signaler();
  EXPECT_EQ(s.lire_json()["id"], 1);
  std::set<int> ids;
  for (int i = 0; i < 2; ++i) ids.insert(s.lire_json()["id"].get<int>());
  EXPECT_EQ(ids, (std::set<int>{3, 4}));
  EXPECT_EQ(s.terminer(), 0);
  EXPECT_EQ(banc.appli->journal().size(), 2u);
}

// Replies larger than what may wait for the client, arriving together, still
// pass one after the other.
TEST(Serveur, DeGrandesReponsesPassentUneAUne) {
  constexpr std::size_t taille = 6u << 20;
  Banc banc("* resultat " + std::to_string(taille));
  SessionMcp& s = *banc.session;
  s.initialiser();
  for (int id = 1; id <= 4; ++id) s.envoyer(requete(id, "tools/call", appel("pelkor_lire")));
  const std::set<int> ids = ids_des_reponses(s, 4, taille);
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(s.terminer(), 0);
}

// Replies that the application sends side by side are read past 4 MiB one at
// a time: 128 MiB of replies sent together, while the client reads, cost the
// server a few MiB, not their sum.
TEST(Serveur, LesReponsesLuesEnPartieRestentBornees) {
  constexpr std::size_t plafond = 64u << 20, taille = 1u << 20;
  constexpr int n = 128;
  Banc banc("* resultat " + std::to_string(taille));
  SessionMcp& s = *banc.session;
  s.initialiser();
  for (int id = 1; id <= n; ++id) s.envoyer(requete(id, "tools/call", appel("pelkor_lire")));
  const std::set<int> ids = ids_des_reponses(s, n, taille);
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(n));
  EXPECT_LT(residente(s.pid(), "VmHWM:"), plafond);
  EXPECT_EQ(s.terminer(), 0);
}

// A reply that the application leaves unfinished holds no other back, even
// past the mark of replies read in part: its first 5 MiB are read, then it
// waits on the application until the client has every other answer. The
// replies sent meanwhile, each in two parts, and a tool list are answered as
// they come.
TEST(Serveur, UneReponseInacheveeNeRetientPasLesAutres) {
  constexpr std::size_t taille = 256u << 10, lente = 6'000'000;
  constexpr int n = 63;
  Banc banc("lente scinder 5242880 signal resultat " + std::to_string(lente) +
            "\n- ligne {\"ok\":true,\"outils\":[\"pelkor_etat\"]}"
            "\n* scinder 65537 50 resultat " +
            std::to_string(taille) + "\n");
  SessionMcp& s = *banc.session;
  s.initialiser();
  s.envoyer(requete(0, "tools/call", appel("lente")));
  ASSERT_TRUE(banc.appli->attendre_evenement("partie"));
  for (int id = 1; id <= n; ++id) s.envoyer(requete(id, "tools/call", appel("pelkor_lire")));
  const std::set<int> ids = ids_des_reponses(s, n, taille);
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(n));
  EXPECT_FALSE(ids.contains(0));
  s.envoyer(requete(n + 1, "tools/list"));
  EXPECT_EQ(noms(s.lire_json()), std::vector<std::string>{"pelkor_etat"});
  banc.appli->signaler();
  EXPECT_EQ(s.lire(), reponse_de_taille(0, lente));
  EXPECT_EQ(s.terminer(), 0);
}

// Past the mark of replies read in part, a short reply is read as it comes,
// beside the large ones that flow: a tool list and a short call sent while 192
// answers of 1 MiB leave, the application's writes waiting on full sockets,
// are answered before most of them, and the list is the application's. Each
// large reply's first read alone takes the replies read in part past their
// mark, where a reply not yet begun used to wait for every one begun.
TEST(Serveur, UneReponseCourteNAttendPasLesGrandes) {
  constexpr std::size_t taille = 1u << 20;
  constexpr int n = 192, liste = n + 1, court = n + 2;
  Banc banc(R"(
- ligne {"ok":true,"outils":["pelkor_etat","pelkor_tache"]}
court ligne {"ok":true,"resultat":{"erreur":false,"contenu":[{"genre":"texte","texte":"court"}]}}
* resultat )" +
            std::to_string(taille) + "\n");
  SessionMcp& s = *banc.session;
  s.initialiser();
  for (int id = 1; id <= n; ++id) s.envoyer(requete(id, "tools/call", appel("pelkor_lire")));
  std::set<int> grandes = ids_des_reponses(s, 1, taille);
  s.envoyer(requete(liste, "tools/list"));
  s.envoyer(requete(court, "tools/call", appel("court")));
  // Until both have come, or every large answer before them.
  std::optional<Json> reponse_liste, reponse_court;
  while ((!reponse_liste || !reponse_court) && grandes.size() < static_cast<std::size_t>(n)) {
    const std::string ligne = s.lire();
    ASSERT_FALSE(ligne.empty()) << grandes.size() << " grandes réponses";
    const int id = id_de(ligne);
    if (id == liste) {
      reponse_liste = Json::parse(ligne);
    } else if (id == court) {
      reponse_court = Json::parse(ligne);
    } else {
      EXPECT_EQ(ligne, reponse_de_taille(id, taille));
      grandes.insert(id);
    }
  }
  EXPECT_LT(grandes.size(), static_cast<std::size_t>(n / 2));
  const std::set<int> reste = ids_des_reponses(s, n - static_cast<int>(grandes.size()), taille);
  grandes.insert(reste.begin(), reste.end());
  EXPECT_EQ(grandes.size(), static_cast<std::size_t>(n));
  ASSERT_TRUE(reponse_liste && reponse_court);
  EXPECT_EQ(noms(*reponse_liste), (std::vector<std::string>{"pelkor_etat", "pelkor_tache"}));
  EXPECT_EQ((*reponse_court)["result"]["content"][0]["text"], "court");
  EXPECT_EQ(s.terminer(), 0);
}

// A reply held back while the client reads nothing still has its own time
// limit: the tool list that the application answers too late for the client
// is the whole catalogue.
TEST(Serveur, UneReponseRetenueGardeSonDelai) {
  using namespace std::chrono_literals;
  Banc banc(R"(
- delai 1000 ligne {"ok":true,"outils":["pelkor_etat"]}
pelkor_lire resultat 5000000
)");
  SessionMcp& s = *banc.session;
  s.initialiser();
  s.envoyer(requete(1, "tools/list"));
  s.envoyer(requete(2, "tools/call", appel("pelkor_lire")));
  s.envoyer(requete(3, "tools/call", appel("pelkor_lire")));
  std::this_thread::sleep_for(4500ms);  // the list's reply comes at 1 s; its limit is 3 s
  EXPECT_EQ(noms(s.reponse(1)), catalogue);
  EXPECT_EQ(s.reponse(2)["result"]["isError"], false);
  EXPECT_EQ(s.reponse(3)["result"]["isError"], false);
  EXPECT_EQ(s.terminer(), 0);
}

// A parent may leave the server's output non-blocking: while the client reads
// slowly the pipe fills, and every answer still arrives whole.
TEST(Serveur, UneSortieNonBloquanteNePerdRien) {
  using namespace std::chrono_literals;
  DossierTemporaire xdg;
  SessionMcp s({{"XDG_DATA_HOME", xdg.chemin()}, {"PELKOR_JETON", std::nullopt}},
               SessionMcp::Sortie::NonBloquante);
  s.initialiser();
  constexpr int n = 200;
  for (int id = 1; id <= n; ++id) s.envoyer(requete(id, "tools/list"));
  std::set<int> ids;
  for (int i = 0; i < n; ++i) {
    if (i % 20 == 0) std::this_thread::sleep_for(20ms);  // meanwhile the pipe fills
    const Json r = s.lire_json();
    ASSERT_TRUE(r.is_object()) << i << " réponses";
    EXPECT_EQ(noms(r), catalogue);
    ids.insert(r["id"].get<int>());
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(s.terminer(), 0);
  EXPECT_EQ(s.erreurs(), "");
}

TEST(Serveur, FinDeLEntree) {
  struct Cas {
    std::vector<std::string> lignes;
    int statut;
    std::string erreurs;
  };
  const std::vector<Cas> cas = {
      {{}, 1, "pelkor-mcp : connection closed: initialize request\n"},
      {{R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"},
       1,
       "pelkor-mcp : expect initialized request, but received: "
       R"({"id":1,"jsonrpc":"2.0","method":"tools/list"})"
       "\n"},
      {{R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})",
        "n'importe quoi"},
       0,
       ""},
      {{R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"a","version":"1"}}})"},
       1,
       R"(pelkor-mcp : initialize failed: {"code":-32602,"message":"Invalid params"})"
       "\n"},
      {{R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":null}})"},
       1,
       R"(pelkor-mcp : initialize failed: {"code":-32602,"message":"Invalid params"})"
       "\n"},
  };
  for (const Cas& c : cas) {
    Banc banc(std::nullopt);
    SessionMcp& s = *banc.session;
    for (const auto& l : c.lignes) s.envoyer(l);
    EXPECT_EQ(s.terminer(), c.statut);
    EXPECT_EQ(s.erreurs(), c.erreurs);
  }
}

TEST(Serveur, SortieFermeeAuDemarrage) {
  DossierTemporaire xdg;
  const Issue issue = lancer(
      PELKOR_MCP,
      {.env = {{"XDG_DATA_HOME", xdg.chemin()}},
       .entree =
           R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"
           "\n",
       .sortie_fermee = true});
  EXPECT_EQ(issue.statut, 1);
  EXPECT_EQ(issue.erreurs,
            "pelkor-mcp : Send message error Broken pipe, when send initialize response\n");
}

}  // namespace
