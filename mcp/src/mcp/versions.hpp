// Protocol versions: what "initialize" negotiates and what a request's _meta
// may name.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "json.hpp"
#include "messages.hpp"

namespace mcp {

inline constexpr std::string_view version_la_plus_recente = "2026-07-28";

// Every version a request may name, oldest first.
inline constexpr std::array<std::string_view, 5> versions_connues = {
    "2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25", "2026-07-28"};

inline constexpr std::string_view cle_version = "io.modelcontextprotocol/protocolVersion";
inline constexpr std::string_view cle_capacites = "io.modelcontextprotocol/clientCapabilities";
inline constexpr std::string_view cle_client = "io.modelcontextprotocol/clientInfo";
inline constexpr std::string_view cle_serveur = "io.modelcontextprotocol/serverInfo";

// `versions_connues` as a JSON array.
Json versions_en_json();

// The version answered to "initialize": the one asked for when the handshake
// knows it, else the newest one it knows.
std::string_view negocier(std::string_view demandee);

// Versions from the newest on change the form of tool results.
bool est_nouvelle(std::string_view version);

// Nothing when the _meta may go on; else the error to answer. `meta` is the
// request's _meta object or null.
std::optional<ErreurRpc> verifier_meta(std::string_view methode, const Json& meta);

}  // namespace mcp
