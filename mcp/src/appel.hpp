// The commands that work without an MCP client.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "reponse.hpp"

// `outils`: the twelve MCP tool objects as a pretty JSON array on standard output.
int imprimer_catalogue();

// `appel`: one tool call with the arguments text (an object, "{}" when absent);
// prints the outcome as pretty JSON and returns the exit status.
int appeler(std::string_view outil, std::optional<std::string_view> arguments);

// {"contenu":[…]}: one object per block, in order.
Json contenu_en_json(const std::vector<Bloc>& blocs);
