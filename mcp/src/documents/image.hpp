// A decoded image held in memory, and its conversion to 8-bit RGB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

struct LibererC {
  void operator()(uint8_t* p) const { std::free(p); }
};

// Rows from top to bottom without padding, 8 bits per sample, 1 to 4 samples per
// pixel (grey, grey and alpha, RGB, RGBA). Alpha is premultiplied, so that the
// resampling does not bleed the colour of transparent pixels into their neighbours.
struct Image {
  uint32_t largeur = 0;
  uint32_t hauteur = 0;
  unsigned canaux = 0;
  std::unique_ptr<uint8_t[], LibererC> pixels;
  // How the rows are meant to be seen, numbered as EXIF does (1: as stored,
  // 6: to be turned a quarter clockwise, …); kept through resampling and
  // conversion, applied last, to the reduced image.
  uint8_t orientation = 1;

  size_t octets_par_ligne() const { return size_t{largeur} * canaux; }
  uint8_t* ligne(size_t y) { return pixels.get() + y * octets_par_ligne(); }
  const uint8_t* ligne(size_t y) const { return pixels.get() + y * octets_par_ligne(); }
};

// The bytes of an image of that size, when they fit within `limite`.
std::optional<size_t> octets_image(uint64_t largeur, uint64_t hauteur, unsigned canaux,
                                   size_t limite);

// An image of that size whose pixels are left to be written, when its bytes fit
// within `limite` and memory can be had; nothing otherwise.
std::optional<Image> allouer_image(uint64_t largeur, uint64_t hauteur, unsigned canaux,
                                   size_t limite);

// Multiplies the colour samples by alpha (images with 2 or 4 samples per pixel).
void premultiplier(Image& image);

// The image as three samples per pixel, transparent parts laid on white.
std::optional<Image> en_rvb(Image image);

// The image turned and mirrored as its orientation says, which becomes 1.
std::optional<Image> orienter(Image image);
