// JPEG through libjpeg-turbo. Its errors unwind by longjmp, so the functions
// that hold the jump buffer keep no object with a destructor.
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs size_t and FILE first

#include <jpeglib.h>

#include <jerror.h>

#include "decodeurs.hpp"
#include "exif.hpp"

namespace {

// A progressive file may repeat scans that cost a pass over every block and
// hold a few bytes each (runs of end-of-block codes): libjpeg-turbo advises a
// limit through the progress monitor. Common encoders write 10 scans or so;
// libjpeg-turbo's own fuzzing stops at 100.
constexpr int balayages_max = 100;

struct Erreurs {
  jpeg_error_mgr base;
  jmp_buf retour;
};

void sortir(j_common_ptr info) {
  longjmp(reinterpret_cast<Erreurs*>(info->err)->retour, 1);
}
void taire(j_common_ptr) {}

// Warnings after which libjpeg goes on with grey or garbage in place of data
// that is missing or corrupt: the file ended (JPEG_EOF) or a scan did
// (HIT_MARKER) before its blocks, a code no table holds (HUFF_BAD_CODE,
// ARITH_BAD_CODE), a restart marker out of sequence (MUST_RESYNC: intervals
// dropped or left grey), or a refinement of bits never sent
// (BOGUS_PROGRESSION). The others leave every pixel as written and are common
// in sound photographs: bytes between segments or after a complete scan
// (EXTRANEOUS_DATA), zeros in a baseline scan's unused header fields
// (NOT_SEQUENTIAL), and what concerns metadata alone (JFIF revision, Adobe
// transform code, ICC profile).
bool abime(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
      return true;
    default:
      return false;
  }
}

// A damaged file stops at once, as djpeg -strict does: the decoding of what
// remains would be wasted.
void noter(j_common_ptr info, int niveau) {
  if (niveau < 0 && abime(info->err->msg_code)) sortir(info);
}

void suivre(j_common_ptr info) {
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > balayages_max) sortir(info);
}

struct Decompression {
  jpeg_decompress_struct info{};
  Erreurs erreurs{};
  jpeg_progress_mgr suivi{};
  std::optional<std::span<const uint8_t>> exif;  // the TIFF structure of the first EXIF segment
  bool cree = false;
  ~Decompression() {
    if (cree) jpeg_destroy_decompress(&info);
  }
};

// Notes where the first EXIF segment lies and skips every APP1. libjpeg's
// memory source holds the whole file from the start, so the segment is looked
// at in place, never copied.
boolean lire_app1(j_decompress_ptr info) {
  jpeg_source_mgr* source = info->src;
  if (source->bytes_in_buffer < 2) ERREXIT(info, JERR_INPUT_EOF);
  const size_t longueur = size_t{source->next_input_byte[0]} << 8 | source->next_input_byte[1];
  if (longueur < 2) ERREXIT(info, JERR_BAD_LENGTH);
  if (longueur > source->bytes_in_buffer) ERREXIT(info, JERR_INPUT_EOF);
  auto* d = static_cast<Decompression*>(info->client_data);
  if (!d->exif) d->exif = apres_entete_exif({source->next_input_byte + 2, longueur - 2});
  source->next_input_byte += longueur;
  source->bytes_in_buffer -= longueur;
  return TRUE;
}

bool lire_entete(Decompression* d, std::span<const uint8_t> octets, unsigned* canaux) {
  if (setjmp(d->erreurs.retour)) return false;
  jpeg_create_decompress(&d->info);
  d->cree = true;
  d->info.client_data = d;
  d->suivi.progress_monitor = suivre;
  d->info.progress = &d->suivi;
  jpeg_mem_src(&d->info, octets.data(), static_cast<unsigned long>(octets.size()));
  jpeg_set_marker_processor(&d->info, JPEG_APP0 + 1, lire_app1);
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
  return true;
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
  if (d.exif) image->orientation = orientation_exif(*d.exif);
  return image;
}
