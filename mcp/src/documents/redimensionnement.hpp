// Reduction to the 1568-pixel bounding box, with Lanczos resampling.
#pragma once

#include <cstdint>
#include <optional>

#include "image.hpp"

struct Taille {
  uint32_t largeur;
  uint32_t hauteur;
  bool operator==(const Taille&) const = default;
};

inline constexpr uint32_t cote_maximal = 1568;

// The size that fits within the box keeping the proportion; unchanged when both
// sides are already within it. Never 0.
Taille taille_reduite(Taille taille);

// Resamples the pixels to `taille` with a Lanczos filter of radius 3, in the
// image's own samples; nothing when memory runs out.
std::optional<Image> redimensionner(const Image& image, Taille taille);
