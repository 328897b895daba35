// One exchange over a real ia.sock, against the stand-in application.
#include "prise.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <cstring>
#include <thread>

#include "appli_ia.hpp"

namespace {

using namespace std::chrono_literals;

// Runs the coroutine to completion on a private single-threaded context, so each exchange gets its
// own event loop and finishes before the test goes on. The default limit of 10 s is long enough
// that only tests passing a shorter one expect a timeout.
IssueEchange echanger_ici(const std::string& dossier, const Demande& demande,
                          std::chrono::milliseconds delai = 10s) {
  asio::io_context contexte(1);
  std::optional<IssueEchange> issue;
  asio::co_spawn(contexte, echanger(dossier, demande, delai),
                 [&](std::exception_ptr e, IssueEchange i) {
                   // An exception escaping the coroutine leaves issue empty, so the caller gets
                   // the runtime_error below instead of a made-up outcome.
                   if (!e) issue = std::move(i);
                 });
  // run() returns once the coroutine and its completion handler have finished, since nothing else
  // is queued on this context.
  contexte.run();
  if (!issue) throw std::runtime_error("échange abandonné");
  return std::move(*issue);
}

// Builds a pelkor_lister request whose arguments are an empty object, or {"texte": ...} when a
// text is given. The result of nouvelle is dereferenced directly, so these tests count on it
// accepting jeton_valable().
Demande demande(std::string arguments_texte = {}) {
  Json arguments = Json::object();
  if (!arguments_texte.empty()) arguments["texte"] = std::move(arguments_texte);
  return *Demande::nouvelle(jeton_valable(), "essai", Appel{"pelkor_lister", TexteJson(arguments)});
}

// The stand-in writes its events once the relay has closed; allow it time.
std::vector<std::string> evenements_apres(const AppliIa& appli) {
  // Polls up to 1000 times every 10 ms, about 10 s in all, and stops at the first event; an empty
  // result after that makes the caller's comparison fail.
  for (int i = 0; i < 1000 && appli.evenements().empty(); ++i) std::this_thread::sleep_for(10ms);
  return appli.evenements();
}

// Folds the outcome into one optional, nullopt for a reply, so that a table row can state the
// expected kind, or a reply, in a single field.
std::optional<ErreurPrise::Genre> erreur_de(const IssueEchange& issue) {
  if (const auto* e = std::get_if<ErreurPrise>(&issue)) return e->genre;
  return std::nullopt;
}

struct Cas {
  const char* nom;
  const char* regle;
  std::optional<ErreurPrise::Genre> attendu;  // nothing: a reply
};

// Lets gtest print a case by its name alone in failure messages.
void PrintTo(const Cas& cas, std::ostream* os) {
  *os << cas.nom;
}

class Reponses : public testing::TestWithParam<Cas> {};

TEST_P(Reponses, IssueDeLEchange) {
  DossierTemporaire xdg;
  AppliIa appli(xdg.chemin(), {.script = std::string("pelkor_lister ") + GetParam().regle});
  ASSERT_TRUE(appli.prete());
  const auto issue = echanger_ici(xdg.chemin() + "/rodor.pelkor.bureau", demande());
  EXPECT_EQ(erreur_de(issue), GetParam().attendu);
  EXPECT_EQ(appli.journal(),
            std::vector<std::string>{demande().ligne().substr(0, demande().ligne().size() - 1)});
}

// 25165824 is 24 × 1048576, the largest reply accepted; one byte more is refused as Illisible.
// Replies sent in pieces or followed by extra bytes are still accepted, while an empty line or one
// that never ends is not.
const Cas cas_reponses[] = {
    {"acceptation", R"(ligne {"ok":true})", std::nullopt},
    {"refus", R"(ligne {"ok":false,"code":"ABSENT","texte":"Introuvable."})", std::nullopt},
    {"octets_apres_la_ligne", R"(brut {"ok":true}\n{"ok":false} reste)", std::nullopt},
    {"blancs_et_retour_chariot", R"(brut  	 {"ok":true} \r\n)", std::nullopt},
    {"par_morceaux", R"(morceaux 3 5 {"ok":true,"texte":"é"})", std::nullopt},
    {"ligne_vide", R"(brut \n)", ErreurPrise::Illisible},
    {"sans_fin_de_ligne", R"(brut {"ok":true})", ErreurPrise::Illisible},
    {"fermeture_sans_reponse", "fermer", ErreurPrise::Illisible},
    {"json_casse", R"(ligne {"ok":tru})", ErreurPrise::Illisible},
    {"enregistrement_invalide", R"(ligne {"ok":"true"})", ErreurPrise::Illisible},
    {"exactement_24_Mio", "geante 25165824", std::nullopt},
    {"un_octet_de_trop", "geante 25165825", ErreurPrise::Illisible},
};
// Names each instance after nom, e.g. Prise/Reponses.IssueDeLEchange/refus.
INSTANTIATE_TEST_SUITE_P(Prise, Reponses, testing::ValuesIn(cas_reponses),
                         [](const auto& info) { return std::string(info.param.nom); });

TEST(Prise, LaReponseDecodeeArriveEntiere) {
  DossierTemporaire xdg;
  AppliIa appli(xdg.chemin(), {.script = "* geante 25165824"});
  ASSERT_TRUE(appli.prete());
  const auto issue = echanger_ici(xdg.chemin() + "/rodor.pelkor.bureau", demande());
  const auto& reponse = std::get<Reponse>(issue);
  EXPECT_TRUE(reponse.ok);
  // The decoded text is the 24 MiB line less 23 bytes around it: nothing was cut at the bound.
  EXPECT_EQ(reponse.texte->size(), 25165824u - 23u);
}

TEST(Prise, SansApplicationAppliFermee) {
  DossierTemporaire xdg;
  EXPECT_EQ(erreur_de(echanger_ici(xdg.chemin() + "/rodor.pelkor.bureau", demande())),
            ErreurPrise::AppliFermee);
}

// 95 bytes of folder make a socket path of 103, the longest there is room for.
TEST(Prise, LongueurDuChemin) {
  DossierTemporaire xdg;
  const auto dossier = [&](size_t n) {
    // Pads the data folder with 'd' to exactly n bytes: with a 20-byte folder, dossier(95) is the
    // folder, "/" and 74 'd'.
    return xdg.chemin() + "/" + std::string(n - xdg.chemin().size() - 1, 'd');
  };
  AppliIa appli(xdg.chemin(), {.script = R"(* ligne {"ok":true})", .dossier = dossier(95)});
  ASSERT_TRUE(appli.prete());
  EXPECT_EQ(erreur_de(echanger_ici(dossier(95), demande())), std::nullopt);
  // 96 bytes give a socket path of 104, refused as CheminTropLong before any connection, so the
  // log keeps the single entry of the first exchange.
  EXPECT_EQ(erreur_de(echanger_ici(dossier(96), demande())), ErreurPrise::CheminTropLong);
  EXPECT_EQ(appli.journal().size(), 1u);
}

TEST(Prise, DelaiDepasse) {
  // One rule never answers, and the other answers only in slow pieces; both must hit the 200 ms
  // limit.
  for (const char* regle : {"* muet", R"(* morceaux 2 100 {"ok":true})"}) {
    DossierTemporaire xdg;
    AppliIa appli(xdg.chemin(), {.script = regle});
    ASSERT_TRUE(appli.prete());
    EXPECT_EQ(erreur_de(echanger_ici(xdg.chemin() + "/rodor.pelkor.bureau", demande(), 200ms)),
              ErreurPrise::Delai)
        << regle;
  }
}

// The stand-in starts reading only after 6 s, so sending 2 MiB takes at least
// that: a deadline of 3 s counted from the start would pass before any reply.
// Counted from the end of the sending, it leaves the stand-in 3 s to read the
// rest and answer, which even a loaded machine under the sanitizers grants.
TEST(Prise, LeDelaiCourtApresLEnvoi) {
  DossierTemporaire xdg;
  AppliIa appli(xdg.chemin(),
                {.script = R"(* ligne {"ok":true})", .en_plus = {"--lire-apres", "6000"}});
  ASSERT_TRUE(appli.prete());
  // 2 << 20 is 2 MiB of 'x' in the texte argument.
  const auto issue =
      echanger_ici(xdg.chemin() + "/rodor.pelkor.bureau", demande(std::string(2 << 20, 'x')), 3s);
  EXPECT_EQ(erreur_de(issue), std::nullopt);
}

// The writing side stays open while the answer is awaited.
TEST(Prise, LaFinDEntreeSeulementApresLEchange) {
  DossierTemporaire xdg;
  AppliIa appli(xdg.chemin(), {.script = R"(* delai 300 ligne {"ok":true})"});
  ASSERT_TRUE(appli.prete());
  EXPECT_EQ(erreur_de(echanger_ici(xdg.chemin() + "/rodor.pelkor.bureau", demande())),
            std::nullopt);
  EXPECT_EQ(evenements_apres(appli), std::vector<std::string>{"fin-apres-reponse"});
}

// A listener whose queue stays full for the five seconds of the connection:
// no connection, not a stranger on the socket.
TEST(Prise, FileDAttentePleineAppliFermee) {
  DossierTemporaire xdg;
  const std::string dossier = xdg.chemin() + "/rodor.pelkor.bureau";
  ASSERT_EQ(::mkdir(dossier.c_str(), 0700), 0);
  sockaddr_un adresse{};
  adresse.sun_family = AF_UNIX;
  std::strcpy(adresse.sun_path, (dossier + "/ia.sock").c_str());
  const auto prise = [] { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); };
  const int ecoute = prise(), premiere = prise();
  ASSERT_EQ(::bind(ecoute, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
  // A backlog of 0 leaves room for the single pending connection made just after.
  ASSERT_EQ(::listen(ecoute, 0), 0);
  // The one place in the queue is taken, and nobody accepts.
  ASSERT_EQ(::connect(premiere, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
  // The exchange's connect waits on the full queue and gives up as AppliFermee, not as
  // PriseInconnue.
  EXPECT_EQ(erreur_de(echanger_ici(dossier, demande())), ErreurPrise::AppliFermee);
  ::close(premiere);
  ::close(ecoute);
}

TEST(Prise, EnvoiRefuseAppliFermee) {
  DossierTemporaire xdg;
  AppliIa appli(xdg.chemin(), {.en_plus = {"--fermer-sans-lire"}});
  ASSERT_TRUE(appli.prete());
  const auto issue =
      echanger_ici(xdg.chemin() + "/rodor.pelkor.bureau", demande(std::string(8 << 20, 'x')));
  EXPECT_EQ(erreur_de(issue), ErreurPrise::AppliFermee);
}

TEST(Prise, PairDUnAutreCompte) {
  // Listening as another user needs root, so the case is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "il faut root pour écouter sous un autre utilisateur";
  DossierTemporaire xdg;
  AppliIa appli(xdg.chemin(), {.script = R"(* ligne {"ok":true})", .en_plus = {"--autre-uid"}});
  ASSERT_TRUE(appli.prete());
  EXPECT_EQ(erreur_de(echanger_ici(xdg.chemin() + "/rodor.pelkor.bureau", demande())),
            ErreurPrise::PriseInconnue);
  EXPECT_EQ(evenements_apres(appli), std::vector<std::string>{"vide"});
  EXPECT_TRUE(appli.journal().empty());
}

TEST(Prise, CodesEtMessages) {
  // Five kinds map to four codes: CheminTropLong shares APPLI_FERMEE with AppliFermee.
  const std::pair<ErreurPrise::Genre, const char*> codes[] = {
      {ErreurPrise::AppliFermee, "APPLI_FERMEE"},     {ErreurPrise::CheminTropLong, "APPLI_FERMEE"},
      {ErreurPrise::Illisible, "PRISE_ILLISIBLE"},    {ErreurPrise::Delai, "DELAI"},
      {ErreurPrise::PriseInconnue, "PRISE_INCONNUE"},
  };
  for (const auto& [genre, code] : codes) EXPECT_EQ(ErreurPrise{genre}.code(), code);
  EXPECT_EQ(ErreurPrise{ErreurPrise::Delai}.texte(),
            "L'application Pelkor Rodor n'a pas répondu à temps. Réessayez.");
}

}  // namespace
