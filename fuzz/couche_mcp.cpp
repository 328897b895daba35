// libFuzzer: lines of a client into one MCP connection. Every answer must be
// one JSON-RPC object on one line, and each line's one-pass reading must hold
// what a JSON value of it holds; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <asio/io_context.hpp>

#include "mcp/connexion.hpp"

namespace {

// A minimal handler: one tool "x", and a tool call that echoes the tool name, the context's
// version and client name, and the raw arguments into its result, so client text reaches the
// answer lines that verifier checks.
class ServeurDEssai final : public mcp::Gestionnaire {
 public:
  mcp::InfosServeur infos_serveur() const override {
    return {"2026-07-28", Json{{"tools", Json::object()}},
            mcp::Implementation{"essai", "Essai", "1.0", std::nullopt, std::nullopt, std::nullopt},
            "consignes"};
  }
  asio::awaitable<std::vector<mcp::FicheOutil>> lister_outils(mcp::Contexte) override {
    std::vector<mcp::FicheOutil> fiches;
    if (auto f = mcp::lire_fiche_outil(Json{{"name", "x"}, {"inputSchema", Json::object()}}))
      fiches.push_back(std::move(*f));
    co_return fiches;
  }
  asio::awaitable<mcp::ResultatOutil> appeler_outil(std::string nom,
                                                    std::optional<TexteJson> arguments,
                                                    mcp::Contexte contexte) override {
    mcp::ResultatOutil r;
    r.content.push_back(mcp::ContenuTexte{std::move(nom)});
    // An empty name stands in when the context holds no client.
    r.content.push_back(
        mcp::ContenuImage{contexte.version, contexte.client ? contexte.client->name : ""});
    r.structuredContent = std::move(arguments);
    co_return r;
  }
};

// Aborts, so that libFuzzer records a crash, unless the line ends in its only newline and parses
// as an object with "jsonrpc" equal to "2.0" and an "id"; a parse error gives a discarded value,
// which is no object.
void verifier(const std::string& ligne) {
  if (ligne.empty() || ligne.back() != '\n') std::abort();
  const std::string_view corps(ligne.data(), ligne.size() - 1);
  if (corps.find('\n') != std::string_view::npos) std::abort();
  const Json v = Json::parse(corps.begin(), corps.end(), nullptr, false);
  if (!v.is_object() || v.value("jsonrpc", "") != "2.0" || !v.contains("id")) std::abort();
}

// The one-pass reading of a line holds what a JSON value read from the same
// line holds.
void comparer(std::string_view ligne) {
  const auto m = mcp::lire_message(ligne);
  const auto v = lire_json(ligne);
  // A message must come out exactly when the line is a JSON object.
  if (m.has_value() != (v && v->is_object())) std::abort();
  if (!m) return;
  // Texts compare by compact serialisation, so spacing in the line does not matter.
  const auto meme_texte = [](const std::optional<TexteJson>& t, const Json* j) {
    return t.has_value() == (j != nullptr) && (!t || en_compact(*t) == en_compact(*j));
  };
  // A view must re-read as JSON equal to the member it stands for.
  const auto meme_vue = [](const std::optional<std::string_view>& t, const Json* j) {
    return t.has_value() == (j != nullptr) && (!t || *lire_json(*t) == *j);
  };
  const Json* version = mcp::membre(*v, "jsonrpc");
  const Json* p = mcp::membre(*v, "params");
  using P = mcp::Message::Params;
  // Example: "params":[1] is Autres, "params":null is Nuls, and no key at all is Absents.
  const P params = !p ? P::Absents : p->is_null() ? P::Nuls : p->is_object() ? P::Objet : P::Autres;
  static const Json nul;
  // The params fields are looked up in params only when it is an object; otherwise in a static
  // null value.
  const Json& q = params == P::Objet ? *p : nul;
  if (m->jsonrpc_2_0 != (version && *version == "2.0") ||
      m->reponse != (v->contains("result") || v->contains("error")) || m->params != params ||
      !meme_texte(m->id, mcp::membre(*v, "id")) ||
      !meme_vue(m->method, mcp::membre(*v, "method")) ||
      !meme_vue(m->meta, mcp::membre(q, "_meta")) ||
      !meme_vue(m->protocolVersion, mcp::membre(q, "protocolVersion")) ||
      !meme_vue(m->clientInfo, mcp::membre(q, "clientInfo")) ||
      !meme_texte(m->name, mcp::membre(q, "name")) ||
      !meme_texte(m->arguments, mcp::membre(q, "arguments")))
    std::abort();
}

// A valid initialize request, fed first when the input's first byte is odd.
constexpr std::string_view initialisation =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
    R"("capabilities":{},"clientInfo":{"name":"f","version":"1"}}})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  std::string_view reste(reinterpret_cast<const char*>(donnees), taille);
  asio::io_context contexte(1);
  auto connexion = std::make_shared<mcp::Connexion>(
      contexte.get_executor(), std::make_shared<ServeurDEssai>(),
      [](std::string ligne, mcp::Envoi) { verifier(ligne); }, [] {});
  // Half of the inputs start on a connection already initialised.
  if (!reste.empty() && (reste.front() & 1)) connexion->recevoir(initialisation);
  // Each piece up to a newline is one line; a last piece without a newline is fed too.
  while (!reste.empty()) {
    const std::size_t nl = reste.find('\n');
    comparer(reste.substr(0, nl));
    connexion->recevoir(reste.substr(0, nl));
    // poll runs only the handlers already ready, so the answers to a line are checked before the
    // next line arrives.
    contexte.poll();
    reste.remove_prefix(nl == std::string_view::npos ? reste.size() : nl + 1);
  }
  // After the end of input, run drains every handler still queued.
  connexion->fin_entree();
  contexte.run();
  return 0;
}
