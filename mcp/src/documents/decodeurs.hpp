// One decoder per format, each bound to its reference library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "image.hpp"

// Each one takes the whole file and the byte limit on pixels, under decoder_image's contract.
// decoder_image calls only the one that matches the signature.
std::optional<Image> decoder_png(std::span<const uint8_t> octets, size_t limite);
std::optional<Image> decoder_jpeg(std::span<const uint8_t> octets, size_t limite);
std::optional<Image> decoder_gif(std::span<const uint8_t> octets, size_t limite);
std::optional<Image> decoder_webp(std::span<const uint8_t> octets, size_t limite);
std::optional<Image> decoder_tiff(std::span<const uint8_t> octets, size_t limite);
std::optional<Image> decoder_bmp(std::span<const uint8_t> octets, size_t limite);

// Called once by preparer_decodeurs, before the process is confined.
void preparer_tiff();
