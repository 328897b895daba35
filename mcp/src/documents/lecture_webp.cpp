// WebP through libwebp; of an animation, the first frame on its canvas, as
// for GIF.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "decodeurs.hpp"
#include "exif.hpp"

namespace {

struct Suppression {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

// The EXIF chunk of the extended format, with or without the APP1 header that
// some writers keep.
uint8_t orientation_webp(std::span<const uint8_t> octets) {
  const WebPData donnees{octets.data(), octets.size()};
  const std::unique_ptr<WebPDemuxer, Suppression> demux(WebPDemux(&donnees));
  WebPChunkIterator morceau;
  if (!demux || !WebPDemuxGetChunk(demux.get(), "EXIF", 1, &morceau)) return 1;
  const std::span<const uint8_t> exif(morceau.chunk.bytes, morceau.chunk.size);
  const uint8_t orientation = orientation_exif(apres_entete_exif(exif).value_or(exif));
  WebPDemuxReleaseChunkIterator(&morceau);
  return orientation;
}

// What libwebp allocates for itself while decoding a frame: a lossless image
// (or a lossy image's compressed alpha) is decoded whole into 32-bit pixels
// plus 17 rows of cache, and a lossy image's alpha has a plane of its own.
uint64_t memoire_libwebp(uint64_t largeur, uint64_t hauteur, bool sans_perte, bool alpha) {
  const uint64_t argb = 4 * (largeur * hauteur + 17 * largeur);
  if (sans_perte) return argb;
  return alpha ? argb + largeur * hauteur : 0;
}

// What the limit leaves for our pixels once libwebp's own share is taken.
size_t reste(uint64_t interne, size_t limite) {
  return interne < limite ? static_cast<size_t>(limite - interne) : 0;
}

std::optional<Image> image_fixe(std::span<const uint8_t> octets, const WebPBitstreamFeatures& t,
                                size_t limite) {
  const unsigned canaux = t.has_alpha ? 4 : 3;
  const auto largeur = static_cast<uint64_t>(t.width), hauteur = static_cast<uint64_t>(t.height);
  const uint64_t interne = memoire_libwebp(largeur, hauteur, t.format == 2, t.has_alpha);
  auto image = allouer_image(largeur, hauteur, canaux, reste(interne, limite));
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
  // The animation decoder keeps two canvases of its own besides ours, and its
  // frames may be of either kind.
  const auto largeur = static_cast<uint64_t>(t.width), hauteur = static_cast<uint64_t>(t.height);
  const uint64_t interne =
      2 * 4 * largeur * hauteur + memoire_libwebp(largeur, hauteur, false, true);
  const size_t part = reste(interne, limite);
  if (!octets_image(largeur, hauteur, 4, part)) return std::nullopt;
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
  auto image = allouer_image(info.canvas_width, info.canvas_height, 4, part);
  if (!image) return std::nullopt;
  std::memcpy(image->pixels.get(), pixels, image->octets_par_ligne() * image->hauteur);
  return image;
}

}  // namespace

std::optional<Image> decoder_webp(std::span<const uint8_t> octets, size_t limite) {
  WebPBitstreamFeatures traits;
  if (WebPGetFeatures(octets.data(), octets.size(), &traits) != VP8_STATUS_OK) return std::nullopt;
  auto image = traits.has_animation ? premiere_image(octets, traits, limite)
                                    : image_fixe(octets, traits, limite);
  if (image) image->orientation = orientation_webp(octets);
  return image;
}
