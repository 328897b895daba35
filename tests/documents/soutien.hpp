// What the document tests share: running pelkor-mcp, making small images and
// PDFs with the reference writers, and reading JPEGs back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "processus.hpp"

// True when the kernel offers Landlock; the confinement tests skip otherwise.
bool landlock_disponible();

// Runs pelkor-mcp with `arguments` and `entree` on its standard input (a pipe).
Issue executer(const std::vector<std::string>& arguments, std::string entree,
               const std::map<std::string, std::optional<std::string>>& env = {});
// The same with another copy of the program, at `programme`.
Issue executer_copie(const std::string& programme, const std::vector<std::string>& arguments,
                     std::string entree,
                     const std::map<std::string, std::optional<std::string>>& env = {});

// Samples top to bottom, no padding, 8 bits.
struct Pixels {
  uint32_t largeur = 0;
  uint32_t hauteur = 0;
  unsigned canaux = 3;
  std::vector<uint8_t> p;
  uint8_t* a(uint32_t x, uint32_t y) { return p.data() + (size_t{y} * largeur + x) * canaux; }
  const uint8_t* a(uint32_t x, uint32_t y) const {
    return p.data() + (size_t{y} * largeur + x) * canaux;
  }
};

// Smooth gradients and slow waves, where a JPEG at quality 80 must stay close.
Pixels image_douce(uint32_t largeur, uint32_t hauteur, unsigned canaux = 3);
Pixels image_unie(uint32_t largeur, uint32_t hauteur, unsigned canaux,
                  std::vector<uint8_t> couleur);

std::string en_png(const Pixels& image, bool entrelace = false);
std::string en_jpeg(const Pixels& image, int qualite = 95);  // 1 or 3 samples
std::string en_gif(const Pixels& image, bool entrelace = false,
                   std::optional<uint8_t> transparent = std::nullopt);  // the 6×6×6 cube
std::string en_webp(const Pixels& image);                               // lossless, 3 or 4 samples
std::string en_webp_anime(const std::vector<Pixels>& images);           // lossless, 4 samples
std::string en_tiff(const Pixels& image);                               // 3 or 4 samples
std::string en_bmp(const Pixels& image);                                // 24 bits

// A JPEG decoded by libjpeg-turbo, with its quantisation tables in natural order.
struct JpegLu {
  Pixels image;
  std::vector<std::vector<uint16_t>> tables;
};
std::optional<JpegLu> lire_jpeg(std::string_view jpeg);

// The quantised DCT coefficients of a baseline JPEG as libjpeg-turbo reads them
// from its entropy-coded data: per component, the blocks left to right and top
// to bottom, 64 coefficients each in natural order.
std::optional<std::vector<std::vector<int16_t>>> coefficients_jpeg(std::string_view jpeg);

double psnr(const Pixels& a, const Pixels& b);

// A PDF with one page per content stream (Helvetica as /F1) and a correct
// cross-reference table; `bourrage` bytes of comment make it larger.
std::string pdf(const std::vector<std::string>& pages, size_t bourrage = 0);

// A content stream that shows `texte` (WinAnsi bytes) at the top of the page.
std::string afficher(std::string_view texte);
