// What the relay declares to its MCP client, and how each request names the
// client to the desktop application.
#pragma once

#include <optional>
#include <string>

#include "mcp/gestionnaire.hpp"

// The server information, built afresh at each call.
mcp::InfosServeur infos_serveur();

// "name version" of the client: the identity in the request's _meta first,
// then the one given at "initialize", else none.
std::optional<std::string> libelle_client(const mcp::Contexte& contexte);
