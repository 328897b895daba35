// The image-reduite mode: an image on standard input, a JPEG of at most
// 1568 pixels a side on standard output.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

inline constexpr size_t entree_image_max = 268'435'456;      // 256 MiB, the rest is not read
inline constexpr size_t memoire_decodage_max = 536'870'912;  // 512 MiB of decoded pixels

// Decodes, reduces and encodes; takes the input to free it as soon as it is decoded.
std::optional<std::string> reduire_en_jpeg(std::string entree);

// Reads, confines, converts and writes; returns the exit status (0 or 1).
int mode_image_reduite();
