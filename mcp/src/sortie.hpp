// Writing whole buffers on the process's standard streams.
#pragma once

#include <string_view>

// Writes all of `octets` on descriptor `fd`, retrying short writes and
// interruptions and waiting while a non-blocking descriptor is full; false
// when the descriptor refuses.
bool ecrire_tout(int fd, std::string_view octets);
