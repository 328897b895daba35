// The orientation of an image, read from its EXIF data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// What follows the "Exif\0\0" that opens a JPEG's APP1 segment of EXIF data
// (and that some writers of WebP keep), when the bytes begin with it.
std::optional<std::span<const uint8_t>> apres_entete_exif(std::span<const uint8_t> octets);

// The orientation tag (1 to 8) of the first directory of EXIF data held in a
// TIFF structure; 1, as stored, when there is none or the data are not sound.
// Reads only within `tiff`, and no further than the first directory.
uint8_t orientation_exif(std::span<const uint8_t> tiff);
