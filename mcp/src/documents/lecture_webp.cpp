// WebP through libwebp; an animation is not a still image and is refused.
#include <webp/decode.h>

#include "decodeurs.hpp"

std::optional<Image> decoder_webp(std::span<const uint8_t> octets, size_t limite) {
  WebPBitstreamFeatures traits;
  if (WebPGetFeatures(octets.data(), octets.size(), &traits) != VP8_STATUS_OK ||
      traits.has_animation)
    return std::nullopt;
  const unsigned canaux = traits.has_alpha ? 4 : 3;
  auto image = allouer_image(static_cast<uint64_t>(traits.width),
                             static_cast<uint64_t>(traits.height), canaux, limite);
  if (!image) return std::nullopt;
  const size_t taille = image->octets_par_ligne() * image->hauteur;
  const int pas = static_cast<int>(image->octets_par_ligne());
  const uint8_t* fait =
      canaux == 4
          ? WebPDecodeRGBAInto(octets.data(), octets.size(), image->pixels.get(), taille, pas)
          : WebPDecodeRGBInto(octets.data(), octets.size(), image->pixels.get(), taille, pas);
  if (fait == nullptr) return std::nullopt;
  premultiplier(*image);
  return image;
}
