// Baseline JPEG (JFIF 1.02), 4:4:4, quality 80, standard Huffman tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "image.hpp"

// The quantisation tables in natural (row by row) order: 0 luminance, 1 chrominance.
extern const std::array<std::array<uint8_t, 64>, 2> tables_quantification;

// The JPEG file of an image of three samples per pixel; nothing when a side
// exceeds 65535 or the image is not RGB.
std::optional<std::string> encoder_jpeg(const Image& rvb);
