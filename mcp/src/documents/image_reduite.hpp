// The image-reduite mode: an image on standard input, a JPEG of at most
// 1568 pixels a side on standard output.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

inline constexpr size_t entree_image_max = 268'435'456;      // 256 MiB, the rest is not read
inline constexpr size_t memoire_decodage_max = 536'870'912;  // 512 MiB of decoded pixels
// Memory for data granted to the mode: the largest input and decoding held
// together, which the largest sound images take (770 MiB), and a third more.
inline constexpr size_t memoire_image_max = 1'073'741'824;  // 1 GiB

// Decodes, reduces and encodes; takes the input to free it as soon as it is decoded.
std::optional<std::string> reduire_en_jpeg(std::string entree);

// Reads, confines, converts and writes; returns the exit status (0 or 1).
int mode_image_reduite();
