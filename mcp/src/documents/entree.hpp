// Reading a whole document from standard input, up to a limit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// At most `maximum` bytes read from `fd` until its end; nothing on a read error.
std::optional<std::string> lire_entree(int fd, size_t maximum);
