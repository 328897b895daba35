// Our MCP layer over real pipes, with a small server of the tests' own: the
// start of the connection, the checks before dispatch, the default answers,
// requests served side by side, and the end of the input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <future>
#include <stdexcept>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "mcp/connexion.hpp"
#include "mcp/flux.hpp"
#include "processus.hpp"

namespace {

// "attendre" waits until "liberer" is called; "echo" returns its arguments;
// "casser" fails inside its task.
class ServeurDEssai final : public mcp::Gestionnaire {
 public:
  // The handshake tests expect exactly these in the initialize reply: the newest version string, a
  // tools capability, name essai, version 1.0 and the instructions.
  mcp::InfosServeur infos_serveur() const override {
    return {
        "2026-07-28", Json{{"tools", Json::object()}},
        mcp::Implementation{"essai", std::nullopt, "1.0", std::nullopt, std::nullopt, std::nullopt},
        "consignes"};
  }

  // A single tool named echo; the tools/list answers are compared with this exact entry.
  asio::awaitable<std::vector<mcp::FicheOutil>> lister_outils(mcp::Contexte) override {
    std::vector<mcp::FicheOutil> fiches(1);
    fiches[0].name = "echo";
    fiches[0].title = "Écho";
    fiches[0].inputSchema = Json{{"type", "object"}};
    co_return fiches;
  }

  // Behaviour depends only on the name. attendre waits on a one-hour timer until liberer cancels
  // it, and casser throws to provoke the internal-error answer. Any other name returns itself as
  // text, plus a structure echoing the arguments, the handshake's client name and the negotiated
  // version.
  asio::awaitable<mcp::ResultatOutil> appeler_outil(std::string nom,
                                                    std::optional<TexteJson> arguments,
                                                    mcp::Contexte contexte) override {
    if (nom == "attendre") {
      asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::hours(1));
      // Only the most recent waiting call can be released by liberer.
      attente_ = &t;
      std::error_code ec;
      // redirect_error turns cancellation into an error code, so a released wait goes on to return
      // its text instead of throwing.
      co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      mcp::ResultatOutil r;
      r.content.push_back(mcp::ContenuTexte{"libéré"});
      co_return r;
    }
    if (nom == "liberer" && attente_) attente_->cancel();
    if (nom == "casser") throw std::runtime_error("cassé");
    mcp::ResultatOutil r;
    r.content.push_back(mcp::ContenuTexte{nom});
    // The arguments are re-parsed from their compact text. The structure therefore shows the
    // layer's normalized form, such as sorted keys, the later value of a repeated key, and -0 as
    // 0.
    r.structuredContent = TexteJson(
        Json{{"arguments", arguments ? *lire_json(en_compact(*arguments)) : Json(nullptr)},
             {"client", contexte.client ? Json(contexte.client->name) : Json(nullptr)},
             {"version", contexte.version}});
    co_return r;
  }

 private:
  asio::steady_timer* attente_ = nullptr;
};

// The layer served on a thread of the test, over two pipes.
class Banc {
 public:
  // Pipe a carries requests to the server and pipe b carries its answers. The server thread owns
  // the read end of a and the write end of b; the test keeps the other two.
  Banc() {
    int a[2], b[2];
    if (::pipe2(a, O_CLOEXEC) != 0 || ::pipe2(b, O_CLOEXEC) != 0) std::abort();
    vers_serveur_ = a[1];
    depuis_serveur_ = b[0];
    fil_ = std::thread([this, entree = a[0], sortie = b[1]] {
      // A single-threaded io_context, so the server's coroutines never run at the same time and
      // attente_ needs no lock.
      asio::io_context contexte(1);
      // When servir ends, the handler closes the server's ends so the test's reads reach end of
      // file. It hands servir's result to fin_ and stops the context, even while requests such as
      // attendre are still pending.
      asio::co_spawn(contexte, mcp::servir(std::make_shared<ServeurDEssai>(), entree, sortie),
                     [&](std::exception_ptr, std::optional<std::string> erreur) {
                       ::close(entree);
                       ::close(sortie);
                       fin_.set_value(std::move(erreur));
                       contexte.stop();
                     });
      contexte.run();
    });
  }
  // Closing the input is what lets servir end, so join cannot hang. fin() may already have closed
  // it, which fermer tolerates.
  ~Banc() {
    fermer();
    fil_.join();
    ::close(depuis_serveur_);
  }

  void envoyer(std::string_view ligne) {
    std::string l(ligne);
    l += '\n';
    // An ASSERT inside a void helper only returns from envoyer; the calling test still goes on.
    ASSERT_EQ(::write(vers_serveur_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }

  // The next line written by the server, without its newline; empty after
  // 20 s or at the end of its output.
  std::string lire() { return ligne_suivante(depuis_serveur_, recu_, 20000); }

  // Performs the handshake: the initialize request, its answer checked only for being non-empty,
  // then the initialized notification. After this, version is the negotiated version.
  void initialiser(std::string_view version = "2025-06-18") {
    envoyer(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":")" +
            std::string(version) +
            R"(","capabilities":{},"clientInfo":{"name":"cli","version":"9"}}})");
    ASSERT_NE(lire(), "");
    envoyer(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  }

  void fermer() {
    if (vers_serveur_ >= 0) ::close(vers_serveur_);
    vers_serveur_ = -1;
  }

  // What servir returned, once the input is closed.
  std::optional<std::string> fin() {
    // fin may be called at most once per Banc, since a promise's future can be taken only once.
    fermer();
    return fin_.get_future().get();
  }

 private:
  int vers_serveur_ = -1;
  int depuis_serveur_ = -1;
  std::string recu_;
  std::promise<std::optional<std::string>> fin_;
  std::thread fil_;
};

// Builds a request line with a numeric id. params is spliced in as raw JSON text, so callers can
// pass deliberately malformed values.
std::string requete(int id, std::string_view methode, std::string_view params = "{}") {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" +
         std::string(methode) + R"(","params":)" + std::string(params) + "}";
}

// The two _meta fields the newest version requires on each request. With them, a request is served
// without a handshake and gets the newer answer form.
const std::string meta_nouvelle =
    R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
    R"("io.modelcontextprotocol/clientCapabilities":{}})";

// Known versions are echoed back, while the newest version and unknown ones are answered with the
// latest handshake version. Closing the input afterwards ends servir without an error.
TEST(CoucheMcp, InitialisationNegocieLaVersionEtDecritLeServeur) {
  struct Cas {
    std::string demandee, repondue;
  };
  for (const Cas& c : std::vector<Cas>{{"2024-11-05", "2024-11-05"},
                                       {"2025-03-26", "2025-03-26"},
                                       {"2025-06-18", "2025-06-18"},
                                       {"2025-11-25", "2025-11-25"},
                                       {"2026-07-28", "2025-11-25"},
                                       {"1999-01-01", "2025-11-25"}}) {
    Banc banc;
    banc.envoyer(requete(1, "initialize",
                         R"({"protocolVersion":")" + c.demandee +
                             R"(","capabilities":{},"clientInfo":{"name":"c","version":"1"}})"));
    EXPECT_EQ(banc.lire(), R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":")" + c.repondue +
                               R"(","capabilities":{"tools":{}},"serverInfo":{"name":"essai",)"
                               R"("version":"1.0"},"instructions":"consignes"}})");
    EXPECT_EQ(banc.fin(), std::nullopt);
  }
}

// Each case sends some lines, reads the expected answers, then closes the input and compares
// servir's error text. Any first message other than initialize ends the start, even ping or the
// initialized notification.
TEST(CoucheMcp, DemarrageManque) {
  struct Cas {
    std::vector<std::string> lignes;
    std::vector<std::string> reponses;
    std::string erreur;
  };
  const std::vector<Cas> cas = {
      {{}, {}, "connection closed: initialize request"},
      {{R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})"},
       {},
       R"(expect initialized request, but received: {"id":7,"jsonrpc":"2.0","method":"tools/list"})"},
      {{R"({"jsonrpc":"2.0","id":7,"method":"ping"})"},
       {},
       R"(expect initialized request, but received: {"id":7,"jsonrpc":"2.0","method":"ping"})"},
      {{R"({"jsonrpc":"2.0","method":"notifications/initialized"})"},
       {},
       R"(expect initialized request, but received: {"jsonrpc":"2.0","method":"notifications/initialized"})"},
      // Lines that are no message do not count as the first one; a handshake
      // refused as the first message ends the start, its answer written.
      {{"pas du JSON", R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"},
       {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request"}})",
        R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"Invalid params"}})"},
       R"(initialize failed: {"code":-32602,"message":"Invalid params"})"},
      {{R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":20250618}})"},
       {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"Invalid params"}})"},
       R"(initialize failed: {"code":-32602,"message":"Invalid params"})"},
      {{R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":["2025-06-18"]})"},
       {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"Invalid params"}})"},
       R"(initialize failed: {"code":-32602,"message":"Invalid params"})"},
  };
  for (const Cas& c : cas) {
    Banc banc;
    for (const auto& l : c.lignes) banc.envoyer(l);
    for (const auto& r : c.reponses) EXPECT_EQ(banc.lire(), r);
    EXPECT_EQ(banc.fin(), c.erreur);
  }
}

// The newest version's requests need no handshake; one that comes later still
// gives the client's identity and version for the rest of the connection.
TEST(CoucheMcp, LaPoigneeDeMainApresUneDecouverte) {
  // Discovery is tried with empty params and with the newer _meta. Either way, a later handshake
  // still sets client cli and the older version that echo reports.
  for (const std::string& decouverte : {std::string("{}"), "{" + meta_nouvelle + "}"}) {
    Banc banc;
    banc.envoyer(requete(1, "server/discover", decouverte));
    EXPECT_NE(banc.lire(), "");
    banc.initialiser();
    banc.envoyer(requete(2, "tools/call", R"({"name":"echo"})"));
    EXPECT_EQ(
        banc.lire(),
        R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"echo"}],)"
        R"("structuredContent":{"arguments":null,"client":"cli","version":"2025-06-18"},"isError":false}})")
        << decouverte;
    EXPECT_EQ(banc.fin(), std::nullopt);
  }
}

// One initialized connection handles every case in order, one line in and one line out. A case
// that gave no answer, or two, would shift every later comparison.
TEST(CoucheMcp, ReponsesParDefautEtVerifications) {
  struct Cas {
    std::string ligne, reponse;
  };
  // Error text expected when a request that needs the newer _meta fields lacks them or has them
  // malformed.
  const std::string sans_meta =
      "request _meta is missing or has malformed required fields: "
      "io.modelcontextprotocol/protocolVersion, io.modelcontextprotocol/clientCapabilities";
  // Unsupported lists get empty default answers, and other unknown methods get method-not-found
  // with the method as the message. Requests carrying the newer _meta get resultType, ttlMs and
  // cacheScope in the answer, though ping with it is not found. An id that is neither an integer
  // nor a string, or that is too large, is answered with a null id; -0 becomes 0.
  const std::vector<Cas> cas = {
      {requete(1, "ping"), R"({"jsonrpc":"2.0","id":1,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":"a","method":"ping"})",
       R"({"jsonrpc":"2.0","id":"a","result":{}})"},
      {requete(2, "prompts/list"), R"({"jsonrpc":"2.0","id":2,"result":{"prompts":[]}})"},
      {requete(3, "resources/list"), R"({"jsonrpc":"2.0","id":3,"result":{"resources":[]}})"},
      {requete(4, "resources/templates/list"),
       R"({"jsonrpc":"2.0","id":4,"result":{"resourceTemplates":[]}})"},
      {requete(5, "completion/complete"),
       R"({"jsonrpc":"2.0","id":5,"result":{"completion":{"values":[]}}})"},
      {requete(6, "prompts/get"),
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32601,"message":"prompts/get"}})"},
      {requete(7, "tasks/get"),
       R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"tasks/get"}})"},
      {requete(8, "logging/setLevel"),
       R"({"jsonrpc":"2.0","id":8,"error":{"code":-32601,"message":"logging/setLevel"}})"},
      {requete(9, "n'importe/quoi"),
       R"({"jsonrpc":"2.0","id":9,"error":{"code":-32601,"message":"n'importe/quoi"}})"},
      {requete(10, "tools/list"),
       R"({"jsonrpc":"2.0","id":10,"result":{"tools":[{"name":"echo","title":"Écho","inputSchema":{"type":"object"}}]}})"},
      {requete(11, "tools/call", R"({"name":"echo","arguments":{"b":1,"a":[]}})"),
       R"({"jsonrpc":"2.0","id":11,"result":{"content":[{"type":"text","text":"echo"}],)"
       R"("structuredContent":{"arguments":{"a":[],"b":1},"client":"cli","version":"2025-06-18"},"isError":false}})"},
      {requete(12, "tools/call", R"({"arguments":{}})"),
       R"({"jsonrpc":"2.0","id":12,"error":{"code":-32602,"message":"Invalid params"}})"},
      {requete(13, "tools/call", R"({"name":"echo","arguments":[1]})"),
       R"({"jsonrpc":"2.0","id":13,"error":{"code":-32602,"message":"Invalid params"}})"},
      {requete(14, "tools/call", R"({"name":"casser"})"),
       R"({"jsonrpc":"2.0","id":14,"error":{"code":-32603,"message":"Internal error"}})"},
      {requete(15, "ping", R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2099-01-01"}})"),
       R"({"jsonrpc":"2.0","id":15,"error":{"code":-32022,"message":"Unsupported protocol version",)"
       R"("data":{"requested":"2099-01-01","supported":["2024-11-05","2025-03-26","2025-06-18","2025-11-25","2026-07-28"]}}})"},
      {requete(16, "server/discover"),
       R"({"jsonrpc":"2.0","id":16,"error":{"code":-32602,"message":")" + sans_meta + "\"}}"},
      {requete(
           17, "tools/list",
           R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":[]}})"),
       R"({"jsonrpc":"2.0","id":17,"error":{"code":-32602,"message":"request _meta is missing or has malformed required fields: io.modelcontextprotocol/clientCapabilities"}})"},
      {requete(18, "ping", "{" + meta_nouvelle + "}"),
       R"({"jsonrpc":"2.0","id":18,"error":{"code":-32601,"message":"ping"}})"},
      {requete(19, "tools/list", "{" + meta_nouvelle + "}"),
       R"({"jsonrpc":"2.0","id":19,"result":{"resultType":"complete","tools":[{"name":"echo","title":"Écho","inputSchema":{"type":"object"}}],"ttlMs":0,"cacheScope":"private"}})"},
      {requete(20, "tools/call", R"({"name":"x",)" + meta_nouvelle + "}"),
       R"({"jsonrpc":"2.0","id":20,"result":{"resultType":"complete","content":[{"type":"text","text":"x"}],)"
       R"("structuredContent":{"arguments":null,"client":"cli","version":"2026-07-28"},"isError":false}})"},
      {requete(21, "server/discover", "{" + meta_nouvelle + "}"),
       R"({"jsonrpc":"2.0","id":21,"result":{"resultType":"complete",)"
       R"("supportedVersions":["2024-11-05","2025-03-26","2025-06-18","2025-11-25","2026-07-28"],)"
       R"("capabilities":{"tools":{}},"instructions":"consignes","ttlMs":0,"cacheScope":"private",)"
       R"("_meta":{"io.modelcontextprotocol/serverInfo":{"name":"essai","version":"1.0"}}}})"},
      {requete(22, "ping", R"({"_meta":7})"),
       R"({"jsonrpc":"2.0","id":22,"error":{"code":-32602,"message":"Invalid params"}})"},
      {requete(23, "server/discover", R"({"_meta":7})"),
       R"({"jsonrpc":"2.0","id":23,"error":{"code":-32602,"message":")" + sans_meta + "\"}}"},
      // Once started, a handshake that cannot be read is one more refused request.
      {requete(24, "initialize", "{}"),
       R"({"jsonrpc":"2.0","id":24,"error":{"code":-32602,"message":"Invalid params"}})"},
      // Lines that are no JSON-RPC request.
      {"{", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request"}})"},
      {"[]", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request"}})"},
      {R"({"id":30,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":30,"error":{"code":-32600,"message":"Invalid request"}})"},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request"}})"},
      {R"({"jsonrpc":"2.0","id":31,"method":5})",
       R"({"jsonrpc":"2.0","id":31,"error":{"code":-32600,"message":"Invalid request"}})"},
      {R"({"jsonrpc":"2.0","id":32,"method":"ping","params":[]})",
       R"({"jsonrpc":"2.0","id":32,"error":{"code":-32602,"message":"Invalid params"}})"},
      {std::string(200, '[') + std::string(200, ']'),
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request"}})"},
      {"\"\xff\"",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request"}})"},
      // Members read as a JSON value would be: escapes resolved, a key given
      // twice keeping its later value, every member checked, 127 levels in all.
      {R"({"jsonrpc":"2.0","\u0069d":"\u0041\/","method":"p\u0069ng"})",
       R"({"jsonrpc":"2.0","id":"A/","result":{}})"},
      {R"({"jsonrpc":"1.0","jsonrpc":"2.0","id":1,"id":33,"method":"x","method":"ping"})",
       R"({"jsonrpc":"2.0","id":33,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":34,"method":"tools/call","params":{"name":"echo"},"params":null})",
       R"({"jsonrpc":"2.0","id":34,"error":{"code":-32602,"message":"Invalid params"}})"},
      {requete(35, "tools/call", R"({"name":"echo","arguments":{"a":1,"a":-0,"b":1E2}})"),
       R"({"jsonrpc":"2.0","id":35,"result":{"content":[{"type":"text","text":"echo"}],)"
       R"("structuredContent":{"arguments":{"a":0,"b":100.0},"client":"cli","version":"2025-06-18"},"isError":false}})"},
      {R"({"jsonrpc":"2.0","id":-0,"method":"ping"})", R"({"jsonrpc":"2.0","id":0,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":18446744073709551616,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request"}})"},
      {R"({"jsonrpc":"2.0","id":36,"method":"ping","x":[1e999]})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request"}})"},
      {requete(37, "ping", R"({"x":)" + std::string(125, '[') + std::string(125, ']') + "}"),
       R"({"jsonrpc":"2.0","id":37,"result":{}})"},
      {requete(38, "ping", R"({"x":)" + std::string(126, '[') + std::string(126, ']') + "}"),
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request"}})"},
  };
  Banc banc;
  banc.initialiser();
  for (const Cas& c : cas) {
    banc.envoyer(c.ligne);
    EXPECT_EQ(banc.lire(), c.reponse) << c.ligne;
  }
  // Notifications, answers to nothing and blank lines get no answer.
  banc.envoyer(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})");
  banc.envoyer(R"({"jsonrpc":"2.0","id":99,"result":{}})");
  banc.envoyer("  ");
  banc.envoyer(requete(40, "ping"));
  EXPECT_EQ(banc.lire(), R"({"jsonrpc":"2.0","id":40,"result":{}})");
  EXPECT_EQ(banc.fin(), std::nullopt);
}

// The payload alone has mcp::ligne_max characters, so the whole line is over the limit. It is
// answered as an invalid request with a null id, and the connection keeps serving.
TEST(CoucheMcp, UneLigneTropLongueEstRefuseeSansArreterLeServeur) {
  Banc banc;
  banc.initialiser();
  banc.envoyer(R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":")" +
               std::string(mcp::ligne_max, 'a') + "\"}}");
  EXPECT_EQ(banc.lire(),
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request"}})");
  banc.envoyer(requete(2, "ping"));
  EXPECT_EQ(banc.lire(), R"({"jsonrpc":"2.0","id":2,"result":{}})");
  EXPECT_EQ(banc.fin(), std::nullopt);
}

// A tools/call carrying the newest _meta is served before any handshake. The clientInfo inside
// _meta is not taken as the client, so client stays null.
TEST(CoucheMcp, SansPoigneeDeMainPourLaVersionRecente) {
  Banc banc;
  banc.envoyer(requete(
      1, "tools/call",
      R"({"name":"echo","_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
      R"("io.modelcontextprotocol/clientCapabilities":{},"io.modelcontextprotocol/clientInfo":{"name":"n","version":"v"}}})"));
  EXPECT_EQ(
      banc.lire(),
      R"({"jsonrpc":"2.0","id":1,"result":{"resultType":"complete","content":[{"type":"text","text":"echo"}],)"
      R"("structuredContent":{"arguments":null,"client":null,"version":"2026-07-28"},"isError":false}})");
  banc.envoyer(requete(2, "ping"));  // no version negotiated: the older form
  EXPECT_EQ(banc.lire(), R"({"jsonrpc":"2.0","id":2,"result":{}})");
  EXPECT_EQ(banc.fin(), std::nullopt);
}

// attendre stays pending while its cancellation notification, a ping and tools/list are handled;
// the cancellation does not end it. liberer then wakes it, and the two answers may arrive in
// either order, hence the two reads.
TEST(CoucheMcp, UneRequeteQuiAttendNeRetientPasLesAutres) {
  Banc banc;
  banc.initialiser();
  banc.envoyer(requete(1, "tools/call", R"({"name":"attendre"})"));
  banc.envoyer(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})");
  banc.envoyer(requete(2, "ping"));
  EXPECT_EQ(banc.lire(), R"({"jsonrpc":"2.0","id":2,"result":{}})");
  banc.envoyer(requete(3, "tools/list"));
  // Only the prefix is compared; the full tool list is checked in
  // ReponsesParDefautEtVerifications.
  EXPECT_EQ(banc.lire().substr(0, 34), R"({"jsonrpc":"2.0","id":3,"result":{)");
  banc.envoyer(requete(4, "tools/call", R"({"name":"liberer"})"));
  const std::string a = banc.lire(), b = banc.lire();
  const std::string attendu =
      R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"libéré"}],"isError":false}})";
  EXPECT_TRUE(a == attendu || b == attendu) << a << "\n" << b;
  EXPECT_EQ(banc.fin(), std::nullopt);
}

// Closing the input shuts the server down at once, without waiting for the
// requests still in progress.
TEST(CoucheMcp, LaFinDeLEntreeArreteSansAttendreLesRequetes) {
  Banc banc;
  banc.initialiser();
  banc.envoyer(requete(1, "tools/call", R"({"name":"attendre"})"));
  banc.envoyer(requete(2, "ping"));
  EXPECT_EQ(banc.lire(), R"({"jsonrpc":"2.0","id":2,"result":{}})");
  EXPECT_EQ(banc.fin(), std::nullopt);
  // After fin, the output pipe is at end of file with no answer for request 1, so lire returns
  // empty.
  EXPECT_EQ(banc.lire(), "");
}

}  // namespace
