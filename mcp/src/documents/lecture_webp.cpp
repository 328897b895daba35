// WebP through libwebp; of an animation, the first frame on its canvas, as
// for GIF.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "decodeurs.hpp"

namespace {

struct Suppression {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

std::optional<Image> image_fixe(std::span<const uint8_t> octets, const WebPBitstreamFeatures& t,
                                size_t limite) {
  const unsigned canaux = t.has_alpha ? 4 : 3;
  auto image = allouer_image(static_cast<uint64_t>(t.width), static_cast<uint64_t>(t.height),
                             canaux, limite);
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

std::optional<Image> premiere_image(std::span<const uint8_t> octets, const WebPBitstreamFeatures& t,
                                    size_t limite) {
  // The animation decoder keeps two canvases of its own besides ours.
  const auto canevas =
      octets_image(static_cast<uint64_t>(t.width), static_cast<uint64_t>(t.height), 4, limite);
  if (!canevas || *canevas > limite / 3) return std::nullopt;
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return std::nullopt;
  options.color_mode = MODE_rgbA;  // premultiplied
  options.use_threads = 0;
  const WebPData donnees{octets.data(), octets.size()};
  std::unique_ptr<WebPAnimDecoder, Suppression> d(WebPAnimDecoderNew(&donnees, &options));
  WebPAnimInfo info;
  uint8_t* pixels = nullptr;
  int instant = 0;
  if (!d || !WebPAnimDecoderGetInfo(d.get(), &info) ||
      !WebPAnimDecoderGetNext(d.get(), &pixels, &instant))
    return std::nullopt;
  auto image = allouer_image(info.canvas_width, info.canvas_height, 4, limite);
  if (!image) return std::nullopt;
  std::memcpy(image->pixels.get(), pixels, image->octets_par_ligne() * image->hauteur);
  return image;
}

}  // namespace

std::optional<Image> decoder_webp(std::span<const uint8_t> octets, size_t limite) {
  WebPBitstreamFeatures traits;
  if (WebPGetFeatures(octets.data(), octets.size(), &traits) != VP8_STATUS_OK) return std::nullopt;
  return traits.has_animation ? premiere_image(octets, traits, limite)
                              : image_fixe(octets, traits, limite);
}
