// PNG through libpng. Its errors unwind by longjmp, so the functions that
// hold its jump buffer keep no object with a destructor.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "decodeurs.hpp"
#include "exif.hpp"

namespace {

struct Source {
  std::span<const uint8_t> octets;
  size_t position = 0;
};

void lire(png_structp png, png_bytep destination, size_t n) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (n > source->octets.size() - source->position) png_error(png, "fin des données");
  std::memcpy(destination, source->octets.data() + source->position, n);
  source->position += n;
}

void erreur(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void avertissement(png_structp, png_const_charp) {}

struct Lecteur {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~Lecteur() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct Entete {
  png_uint_32 largeur = 0;
  png_uint_32 hauteur = 0;
  unsigned canaux = 0;
  int passes = 0;
  uint64_t octets_libpng = 0;
  uint8_t orientation = 1;
};

// libpng keeps two rows of its own: the previous row as stored, for the
// filters, and a working row as wide as its widest pixel between the stored
// one and ours, 16-bit samples being expanded (a transparent colour made
// alpha) before they are scaled to 8; rounded up to 8 pixels, plus a few
// dozen bytes.
uint64_t rangs_libpng(png_uint_32 largeur, unsigned bits_stockes, unsigned profondeur,
                      unsigned canaux) {
  const uint64_t bits_max = std::max<uint64_t>(bits_stockes, std::max(8u, profondeur) * canaux);
  const uint64_t pixels = (uint64_t{largeur} + 7) / 8 * 8;
  return (pixels * bits_max + 7) / 8 + (uint64_t{largeur} * bits_stockes + 7) / 8 + 64;
}

// The eXIf chunk holds EXIF's TIFF structure itself.
uint8_t orientation_png(png_structp png, png_infop info) {
  png_uint_32 taille = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, info, &taille, &exif) == 0 || exif == nullptr) return 1;
  return orientation_exif({exif, taille});
}

// Of the chunks beside the pixels only tRNS (libpng keeps it whatever is
// asked) and eXIf are read: libpng would inflate and keep every text and
// profile for nothing, a thousand chunks of megabytes from a few megabytes of
// file.
void ignorer_les_autres_blocs(png_structp png) {
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  static constexpr png_byte exif[] = "eXIf";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, exif, 1);
}

// libpng's own bounds, drawn from the rule: no side longer than the rule's
// bytes, which one row or one column of grey would already take; and no
// chunk data held beyond what EXIF takes where it is bounded, a JPEG segment.
void borner_libpng(png_structp png, size_t limite) {
  constexpr png_alloc_size_t exif_max = 65'535;
  const auto cote = static_cast<png_uint_32>(std::min<size_t>(limite, PNG_UINT_31_MAX));
  png_set_user_limits(png, cote, cote);
  png_set_chunk_malloc_max(png, exif_max);
  ignorer_les_autres_blocs(png);
}

// Reads up to the pixels and asks for 8-bit grey, grey+alpha, RGB or RGBA.
// The sizes come from the header alone, before libpng sizes its rows.
bool lire_entete(png_structp png, png_infop info, Entete* e) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  const unsigned profondeur = png_get_bit_depth(png, info);
  const unsigned stockes = png_get_channels(png, info);
  const bool palette = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
  const bool transparence = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  e->largeur = png_get_image_width(png, info);
  e->hauteur = png_get_image_height(png, info);
  // Expanded, a palette gives RGB and a transparent colour an alpha sample.
  e->canaux = (palette ? 3 : stockes) + (transparence ? 1 : 0);
  e->octets_libpng = rangs_libpng(e->largeur, profondeur * stockes, profondeur, e->canaux);
  e->orientation = orientation_png(png, info);
  png_set_expand(png);
  png_set_scale_16(png);
  e->passes = png_set_interlace_handling(png);
  return true;
}

bool lire_pixels(png_structp png, png_infop info, const Entete* e, Image* image) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_update_info(png, info);  // libpng allocates its rows here
  const size_t pas = image->octets_par_ligne();
  if (png_get_channels(png, info) != e->canaux || png_get_rowbytes(png, info) != pas) return false;
  // With interlacing each pass refines the rows written by the previous ones.
  for (int passe = 0; passe < e->passes; ++passe)
    for (png_uint_32 y = 0; y < e->hauteur; ++y) png_read_row(png, image->ligne(y), nullptr);
  return true;
}

}  // namespace

std::optional<Image> decoder_png(std::span<const uint8_t> octets, size_t limite) {
  Lecteur l;
  l.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, erreur, avertissement);
  if (l.png == nullptr) return std::nullopt;
  l.info = png_create_info_struct(l.png);
  if (l.info == nullptr) return std::nullopt;
  Source source{octets, 0};
  png_set_read_fn(l.png, &source, lire);
  borner_libpng(l.png, limite);
  Entete e;
  if (!lire_entete(l.png, l.info, &e) || e.octets_libpng >= limite) return std::nullopt;
  // Our pixels and libpng's rows together within the rule, checked before
  // either is allocated.
  auto image = allouer_image(e.largeur, e.hauteur, e.canaux, limite - e.octets_libpng);
  if (!image || !lire_pixels(l.png, l.info, &e, &*image)) return std::nullopt;
  premultiplier(*image);
  image->orientation = e.orientation;
  return image;
}
