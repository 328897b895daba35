// The relay's MCP server: "tools/list" and "tools/call" answered through the
// desktop application.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "mcp/gestionnaire.hpp"

class Serveur final : public mcp::Gestionnaire {
 public:
  Serveur(std::string dossier, std::optional<std::string> jeton)
      : dossier_(std::move(dossier)), jeton_(std::move(jeton)) {}

  mcp::InfosServeur infos_serveur() const override;
  asio::awaitable<std::vector<mcp::FicheOutil>> lister_outils(mcp::Contexte contexte) override;
  asio::awaitable<mcp::ResultatOutil> appeler_outil(std::string nom,
                                                    std::optional<TexteJson> arguments,
                                                    mcp::Contexte contexte) override;

 private:
  const std::string dossier_;
  const std::optional<std::string> jeton_;
};

// Serves MCP on standard input and output until the client closes its end;
// the error text when the connection could not be served.
asio::awaitable<std::optional<std::string>> servir(std::string dossier,
                                                   std::optional<std::string> jeton);
