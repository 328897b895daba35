// The layer over two descriptors: lines read on a thread of their own and
// handed to the loop, answers handed to a writing thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "gestionnaire.hpp"

namespace mcp {

// Serves one MCP connection on `entree` and `sortie` until the client closes
// its end. Nothing on a normal end (the input ended, or the output broke once
// the connection had started); else the reason the connection failed.
asio::awaitable<std::optional<std::string>> servir(std::shared_ptr<Gestionnaire> gestionnaire,
                                                   int entree, int sortie);

}  // namespace mcp
