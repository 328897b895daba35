// JPEG through libjpeg-turbo. Its errors unwind by longjmp, so the functions
// that hold the jump buffer keep no object with a destructor.
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs size_t and FILE first

#include <jpeglib.h>

#include <jerror.h>

#include "decodeurs.hpp"

namespace {

struct Erreurs {
  jpeg_error_mgr base;
  jmp_buf retour;
  bool tronque;
};

void sortir(j_common_ptr info) {
  longjmp(reinterpret_cast<Erreurs*>(info->err)->retour, 1);
}
void taire(j_common_ptr) {}

// libjpeg pads a file that ends too soon with grey and goes on: for us it is
// damaged. Its other warnings (stray bytes between segments) are common in
// sound photographs and let through.
void noter(j_common_ptr info, int niveau) {
  if (niveau < 0 && info->err->msg_code == JWRN_JPEG_EOF)
    reinterpret_cast<Erreurs*>(info->err)->tronque = true;
}

struct Decompression {
  jpeg_decompress_struct info{};
  Erreurs erreurs{};
  bool cree = false;
  ~Decompression() {
    if (cree) jpeg_destroy_decompress(&info);
  }
};

bool lire_entete(Decompression* d, std::span<const uint8_t> octets, unsigned* canaux) {
  if (setjmp(d->erreurs.retour)) return false;
  jpeg_create_decompress(&d->info);
  d->cree = true;
  jpeg_mem_src(&d->info, octets.data(), static_cast<unsigned long>(octets.size()));
  if (jpeg_read_header(&d->info, TRUE) != JPEG_HEADER_OK) return false;
  switch (d->info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      d->info.out_color_space = JCS_GRAYSCALE;
      *canaux = 1;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      d->info.out_color_space = JCS_CMYK;
      *canaux = 4;
      break;
    default:
      d->info.out_color_space = JCS_RGB;
      *canaux = 3;
      break;
  }
  return true;
}

// Adobe's CMYK JPEGs store inverted inks: R = C×K/255 on the stored values.
void cmjn_en_rvb(Image& image) {
  const size_t n = size_t{image.largeur} * image.hauteur;
  const uint8_t* s = image.pixels.get();
  uint8_t* d = image.pixels.get();
  for (size_t i = 0; i < n; ++i, s += 4, d += 3) {
    const unsigned k = s[3];
    const uint8_t r = static_cast<uint8_t>((s[0] * k + 127) / 255);
    const uint8_t v = static_cast<uint8_t>((s[1] * k + 127) / 255);
    const uint8_t b = static_cast<uint8_t>((s[2] * k + 127) / 255);
    d[0] = r, d[1] = v, d[2] = b;
  }
  image.canaux = 3;
}

bool lire_pixels(Decompression* d, size_t limite, Image* image) {
  if (setjmp(d->erreurs.retour)) return false;
  // What libjpeg allocates besides our pixels (progressive coefficients) counts too.
  const size_t pixels = image->octets_par_ligne() * image->hauteur;
  d->info.mem->max_memory_to_use = static_cast<long>(limite > pixels ? limite - pixels : 1);
  jpeg_start_decompress(&d->info);
  if (d->info.output_width != image->largeur || d->info.output_height != image->hauteur ||
      static_cast<unsigned>(d->info.output_components) != image->canaux)
    return false;
  while (d->info.output_scanline < d->info.output_height) {
    JSAMPROW ligne = image->ligne(d->info.output_scanline);
    jpeg_read_scanlines(&d->info, &ligne, 1);
  }
  jpeg_finish_decompress(&d->info);
  return !d->erreurs.tronque;
}

}  // namespace

std::optional<Image> decoder_jpeg(std::span<const uint8_t> octets, size_t limite) {
  Decompression d;
  d.info.err = jpeg_std_error(&d.erreurs.base);
  d.erreurs.base.error_exit = sortir;
  d.erreurs.base.output_message = taire;
  d.erreurs.base.emit_message = noter;
  unsigned canaux = 0;
  if (!lire_entete(&d, octets, &canaux)) return std::nullopt;
  auto image = allouer_image(d.info.image_width, d.info.image_height, canaux, limite);
  if (!image || !lire_pixels(&d, limite, &*image)) return std::nullopt;
  if (canaux == 4) cmjn_en_rvb(*image);
  return image;
}
