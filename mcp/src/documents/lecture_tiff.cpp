// TIFF through libtiff's RGBA interface, which covers every photometric
// interpretation and hands back associated (premultiplied) alpha.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "decodeurs.hpp"

namespace {

struct Source {
  std::span<const uint8_t> octets;
  toff_t position = 0;
};

// The callbacks answer as read(2) and lseek(2) on a file of these bytes would:
// libtiff trusts them to, and counts a read past the end that reports an error
// as a negative length.
tmsize_t lire(thandle_t h, void* destination, tmsize_t n) {
  auto* s = static_cast<Source*>(h);
  if (n < 0) return -1;
  if (s->position >= s->octets.size()) return 0;
  const toff_t reste = s->octets.size() - s->position;
  const toff_t k = static_cast<toff_t>(n) < reste ? static_cast<toff_t>(n) : reste;
  std::memcpy(destination, s->octets.data() + s->position, k);
  s->position += k;
  return static_cast<tmsize_t>(k);
}

tmsize_t ecrire(thandle_t, void*, tmsize_t) {
  return -1;
}

// As lseek, the offset is signed (libtiff's own file callback hands it on as
// an off_t): a position before the start or beyond what off_t holds is
// refused and the position kept; one past the end is allowed.
toff_t chercher(thandle_t h, toff_t decalage, int origine) {
  auto* s = static_cast<Source*>(h);
  constexpr auto erreur = static_cast<toff_t>(-1);
  int64_t base = 0;
  if (origine == SEEK_CUR)
    base = static_cast<int64_t>(s->position);
  else if (origine == SEEK_END)
    base = static_cast<int64_t>(s->octets.size());
  else if (origine != SEEK_SET)
    return erreur;
  int64_t position;
  if (__builtin_add_overflow(base, static_cast<int64_t>(decalage), &position) || position < 0)
    return erreur;
  s->position = static_cast<toff_t>(position);
  return s->position;
}

int fermer(thandle_t) {
  return 0;
}
toff_t taille(thandle_t h) {
  return static_cast<Source*>(h)->octets.size();
}
int projeter(thandle_t, void**, toff_t*) {
  return 0;
}
void retirer(thandle_t, void*, toff_t) {}
int taire(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct Options {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};
struct Fermeture {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

bool a_de_l_alpha(TIFF* tiff) {
  uint16_t n = 0;
  uint16_t* types = nullptr;
  return TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &n, &types) == 1 && n > 0;
}

// libtiff decodes strip by strip (or tile by tile) into a buffer of its own,
// with up to four planes side by side when the samples are stored apart.
uint64_t tampon_libtiff(TIFF* tiff) {
  const uint64_t bloc = TIFFIsTiled(tiff) ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
  uint16_t plans = PLANARCONFIG_CONTIG, echantillons = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &plans);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &echantillons);
  const uint64_t facteur = plans == PLANARCONFIG_SEPARATE ? std::max<uint64_t>(echantillons, 4) : 1;
  uint64_t octets;
  return __builtin_mul_overflow(bloc, facteur, &octets) ? UINT64_MAX : octets;
}

// libtiff's RGBA reader mirrors but never swaps the axes: it reads LEFTTOP as
// TOPLEFT, RIGHTTOP as TOPRIGHT, RIGHTBOT as BOTRIGHT and LEFTBOT as BOTLEFT.
// What its mirroring leaves of orientations 5 to 8 is a swap across one
// diagonal (5: transpose) or the other (7: transverse).
uint8_t reste_a_orienter(TIFF* tiff) {
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  switch (orientation) {
    case ORIENTATION_LEFTTOP:
    case ORIENTATION_RIGHTBOT:
      return 5;
    case ORIENTATION_RIGHTTOP:
    case ORIENTATION_LEFTBOT:
      return 7;
    default:
      return 1;
  }
}

// Drops the alpha byte of an opaque image, in place.
void en_trois_canaux(Image& image) {
  const size_t n = size_t{image.largeur} * image.hauteur;
  uint8_t* p = image.pixels.get();
  for (size_t i = 0; i < n; ++i) std::memmove(p + 3 * i, p + 4 * i, 3);
  image.canaux = 3;
}

}  // namespace

void preparer_tiff() {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
}

std::optional<Image> decoder_tiff(std::span<const uint8_t> octets, size_t limite) {
  std::unique_ptr<TIFFOpenOptions, Options> options(TIFFOpenOptionsAlloc());
  if (!options) return std::nullopt;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(limite));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), taire, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), taire, nullptr);
  Source source{octets, 0};
  std::unique_ptr<TIFF, Fermeture> tiff(TIFFClientOpenExt(
      "", "rm", &source, lire, ecrire, chercher, fermer, taille, projeter, retirer, options.get()));
  if (!tiff) return std::nullopt;
  uint32_t largeur = 0, hauteur = 0;
  char message[1024];
  if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &largeur) != 1 ||
      TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &hauteur) != 1 ||
      !TIFFRGBAImageOK(tiff.get(), message))
    return std::nullopt;
  const uint64_t tampon = tampon_libtiff(tiff.get());
  if (tampon >= limite) return std::nullopt;
  auto image = allouer_image(largeur, hauteur, 4, limite - tampon);
  if (!image) return std::nullopt;
  auto* raster = reinterpret_cast<uint32_t*>(image->pixels.get());
  if (!TIFFReadRGBAImageOriented(tiff.get(), largeur, hauteur, raster, ORIENTATION_TOPLEFT, 1))
    return std::nullopt;
  // libtiff packs each pixel as A<<24|B<<16|G<<8|R: R, G, B, A in memory here.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  if (!a_de_l_alpha(tiff.get())) en_trois_canaux(*image);
  image->orientation = reste_a_orienter(tiff.get());
  return image;
}
