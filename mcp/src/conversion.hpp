// From the desktop application's answers to what the MCP client receives.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.hpp"
#include "mcp/messages.hpp"
#include "reponse.hpp"

// The tool records offered: the whole catalogue without `noms`, else the
// entries named there, always in catalogue order.
std::vector<mcp::FicheOutil> outils_retenus(const std::vector<Outil>& catalogue,
                                            const std::optional<std::vector<std::string>>& noms);

// Standard base64 with padding, in the one canonical form; the empty text passes.
bool base64_canonique(std::string_view texte);

// Text blocks as they are, image blocks whose data is canonical base64; other
// images are left out.
std::vector<mcp::Contenu> bloc_en_contenu(std::vector<Bloc>&& blocs);

// The tool result of an accepted call: its blocks as content, its structure
// as structured content. Before the newest protocol version (`nouvelle`
// false) structured content must be an object: any other structure goes out
// as one more text block holding its compact JSON, unless a text block
// already holds exactly that.
mcp::ResultatOutil resultat_outil(Resultat&& resultat, bool nouvelle);

// "CODE : texte", with {"erreur": {"code", "texte"}} as structured content.
mcp::ResultatOutil resultat_erreur(std::string_view code, std::string_view texte);
