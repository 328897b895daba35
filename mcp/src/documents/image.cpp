/*
 * Allocates images within a byte limit, premultiplies alpha, lays images on white as RGB, and
 * turns them as their EXIF orientation says. Pixel buffers come from malloc and are released with
 * free. en_rvb and orienter take the image by value, build a new buffer and carry the orientation
 * across.
 */
#include "image.hpp"

#include <algorithm>
#include <cstring>

namespace {

// Laid on white: v + 255 − a. With v = 100 and a = 128 this gives 227; when a is 0 it gives 255
// whatever v is. The min caps the case where v exceeds a.
uint8_t sur_blanc(uint8_t valeur_premultipliee, uint8_t alpha) {
  // Resampling may leave a premultiplied sample slightly above its alpha.
  return static_cast<uint8_t>(std::min(255, valeur_premultipliee + 255 - alpha));
}

}  // namespace

std::optional<size_t> octets_image(uint64_t largeur, uint64_t hauteur, unsigned canaux,
                                   size_t limite) {
  // Each side must fit the uint32_t fields; the overflow-checked products then keep the total in
  // 64 bits before it is compared with limite.
  if (largeur == 0 || hauteur == 0 || largeur > UINT32_MAX || hauteur > UINT32_MAX)
    return std::nullopt;
  uint64_t octets;
  if (__builtin_mul_overflow(largeur, hauteur, &octets) ||
      __builtin_mul_overflow(octets, uint64_t{canaux}, &octets) || octets > limite)
    return std::nullopt;
  return static_cast<size_t>(octets);
}

std::optional<Image> allouer_image(uint64_t largeur, uint64_t hauteur, unsigned canaux,
                                   size_t limite) {
  const auto octets = octets_image(largeur, hauteur, canaux, limite);
  if (!octets) return std::nullopt;
  auto* p = static_cast<uint8_t*>(std::malloc(*octets));
  if (p == nullptr) return std::nullopt;
  Image image;
  image.largeur = static_cast<uint32_t>(largeur);
  image.hauteur = static_cast<uint32_t>(hauteur);
  image.canaux = canaux;
  image.pixels.reset(p);
  return image;
}

void premultiplier(Image& image) {
  if (image.canaux != 2 && image.canaux != 4) return;
  const size_t n = size_t{image.largeur} * image.hauteur;
  const unsigned c = image.canaux;
  uint8_t* p = image.pixels.get();
  for (size_t i = 0; i < n; ++i, p += c) {
    const unsigned a = p[c - 1];
    // Rounded division: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
    for (unsigned k = 0; k + 1 < c; ++k) p[k] = static_cast<uint8_t>((p[k] * a + 127) / 255);
  }
}

std::optional<Image> en_rvb(Image image) {
  if (image.canaux == 3) return image;
  auto rvb = allouer_image(image.largeur, image.hauteur, 3, SIZE_MAX);
  if (!rvb) return std::nullopt;
  rvb->orientation = image.orientation;
  const size_t n = size_t{image.largeur} * image.hauteur;
  const uint8_t* s = image.pixels.get();
  uint8_t* d = rvb->pixels.get();
  for (size_t i = 0; i < n; ++i, d += 3) {
    switch (image.canaux) {
      case 1:
        d[0] = d[1] = d[2] = s[0];
        s += 1;
        break;
      case 2:
        d[0] = d[1] = d[2] = sur_blanc(s[0], s[1]);
        s += 2;
        break;
      default:
        d[0] = sur_blanc(s[0], s[3]);
        d[1] = sur_blanc(s[1], s[3]);
        d[2] = sur_blanc(s[2], s[3]);
        s += 4;
        break;
    }
  }
  return rvb;
}

std::optional<Image> orienter(Image image) {
  const unsigned o = image.orientation;
  // Orientation 1 and values out of range leave the pixels as stored and are set to 1.
  if (o < 2 || o > 8) {
    image.orientation = 1;
    return image;
  }
  // Which stored pixel shows at (x, y): orientations 5 to 8 swap the axes,
  // and each may count a stored axis from its far end.
  const bool echange = o >= 5;
  const bool depuis_droite = o == 2 || o == 3 || o == 7 || o == 8;
  const bool depuis_bas = o == 3 || o == 4 || o == 6 || o == 7;
  const uint32_t l = image.largeur, h = image.hauteur;
  auto s = allouer_image(echange ? h : l, echange ? l : h, image.canaux, SIZE_MAX);
  if (!s) return std::nullopt;
  const unsigned c = image.canaux;
  for (uint32_t y = 0; y < s->hauteur; ++y) {
    uint8_t* d = s->ligne(y);
    for (uint32_t x = 0; x < s->largeur; ++x, d += c) {
      const uint32_t a = echange ? y : x, b = echange ? x : y;
      // Orientation 6 swaps the axes and counts rows from the bottom, so output (x, y) takes
      // stored column y of row h − 1 − x. A 4×2 image becomes 2×4, and output (0, 0) comes from
      // stored (0, 1).
      const uint32_t xs = depuis_droite ? l - 1 - a : a, ys = depuis_bas ? h - 1 - b : b;
      std::memcpy(d, image.ligne(ys) + size_t{xs} * c, c);
    }
  }
  return s;
}
