// libFuzzer: lines of a client into one MCP connection. Every answer must be
// one JSON-RPC object on one line; nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <asio/io_context.hpp>

#include "mcp/connexion.hpp"

namespace {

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
  asio::awaitable<mcp::ResultatOutil> appeler_outil(std::string nom, std::optional<Json> arguments,
                                                    mcp::Contexte contexte) override {
    mcp::ResultatOutil r;
    r.content.push_back(mcp::ContenuTexte{std::move(nom)});
    r.content.push_back(
        mcp::ContenuImage{contexte.version, contexte.client ? contexte.client->name : ""});
    if (arguments) r.structuredContent = TexteJson(*arguments);
    co_return r;
  }
};

void verifier(const std::string& ligne) {
  if (ligne.empty() || ligne.back() != '\n') std::abort();
  const std::string_view corps(ligne.data(), ligne.size() - 1);
  if (corps.find('\n') != std::string_view::npos) std::abort();
  const Json v = Json::parse(corps.begin(), corps.end(), nullptr, false);
  if (!v.is_object() || v.value("jsonrpc", "") != "2.0" || !v.contains("id")) std::abort();
}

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
  while (!reste.empty()) {
    const std::size_t nl = reste.find('\n');
    connexion->recevoir(reste.substr(0, nl));
    contexte.poll();
    reste.remove_prefix(nl == std::string_view::npos ? reste.size() : nl + 1);
  }
  connexion->fin_entree();
  contexte.run();
  return 0;
}
