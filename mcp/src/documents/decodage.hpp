// Image decoding: the format is told by the leading bytes alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "image.hpp"

enum class Format { Png, Jpeg, Gif, Webp, Tiff, Bmp };

std::optional<Format> reconnaitre_format(std::span<const uint8_t> octets);

// Decodes a whole image held in memory, its pixels taking at most `limite` bytes;
// nothing for an unknown format, a damaged file or one that would need more.
std::optional<Image> decoder_image(std::span<const uint8_t> octets, size_t limite);

// Silences the decoders' own messages; called once before the process is confined.
void preparer_decodeurs();
