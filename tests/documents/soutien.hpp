// What the document tests share: running pelkor-mcp, making small images and
// PDFs with the reference writers, and reading JPEGs back.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "processus.hpp"

struct jpeg_compress_struct;

// True when the kernel offers Landlock; the confinement tests skip otherwise.
bool landlock_disponible();

// Runs pelkor-mcp with `arguments` and `entree` on its standard input (a pipe),
// measuring its peak memory.
Issue executer(const std::vector<std::string>& arguments, std::string entree,
               const std::map<std::string, std::optional<std::string>>& env = {});
// The same with another copy of the program, at `programme`.
Issue executer_copie(const std::string& programme, const std::vector<std::string>& arguments,
                     std::string entree,
                     const std::map<std::string, std::optional<std::string>>& env = {});

// The same under a limit set by its caller, as prlimit's option `limite` says
// ("--cpu=1:61": 1 s soft, 61 s hard), lower than the program's own would be;
// `appelant` says how else the caller starts it (its output on a file, a
// signal ignored).
Issue executer_sous(const std::string& limite, const std::vector<std::string>& arguments,
                    std::string entree, Lancement appelant = {});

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
// 1 or 3 samples; `regler` changes the encoder's settings before it starts.
std::string en_jpeg(const Pixels& image, int qualite = 95,
                    const std::function<void(jpeg_compress_struct&)>& regler = {});
std::string en_gif(const Pixels& image, bool entrelace = false,
                   std::optional<uint8_t> transparent = std::nullopt);  // the 6×6×6 cube
std::string en_webp(const Pixels& image);                               // lossless, 3 or 4 samples
std::string en_webp_anime(const std::vector<Pixels>& images);           // lossless, 4 samples
std::string en_tiff(const Pixels& image, uint16_t compression = 5,      // 3 or 4 samples, LZW
                    uint16_t orientation = 1);
std::string en_bmp(const Pixels& image, bool descendant = false);  // 24 bits; top-down rows
                                                                   // with a negative height

// Hostile files are mostly long runs of one byte: a run is a byte and its count.
using Plages = std::vector<std::pair<uint8_t, uint64_t>>;

// A zlib stream holding `plages`, written with the fixed Huffman codes of
// deflate: each run as one literal then matches of 258 bytes at distance 1, so
// that a gigabyte takes milliseconds to write.
std::string zlib_de_plages(const Plages& plages);

// A PNG of 8-bit samples (`type`: 0 grey, 2 RGB, 4 grey and alpha, 6 RGBA)
// whose raw rows, filter bytes included, are `plages`; `avant_idat` are whole
// chunks placed before the image data.
std::string png_de_plages(uint32_t largeur, uint32_t hauteur, uint8_t type, const Plages& plages,
                          const std::string& avant_idat = {});

// A PNG that says in its header what is given, whose data then end after one
// byte: 66 bytes that ask for rows of any size.
std::string entete_png(uint32_t largeur, uint32_t hauteur, uint8_t profondeur, uint8_t type,
                       bool entrelace = false);

// One PNG chunk: length, type, data and CRC.
std::string bloc_png(std::string_view type, std::string_view donnees);

// A GIF with a two-colour palette whose screen and first frame have the sizes
// given, every pixel of the frame of index 1 (white), its LZW codes written so
// that each stands for the longest string the table holds.
std::string gif_de_cadre(uint16_t ecran_largeur, uint16_t ecran_hauteur, uint16_t largeur,
                         uint16_t hauteur, bool entrelace = false);

// A grey progressive JPEG of a flat image whose scan of AC coefficients is
// repeated `fois` times (once is a sound file).
std::string jpeg_a_balayages(uint32_t largeur, uint32_t hauteur, size_t fois);

// A JPEG with `app` segments (marker, payload) placed right after its SOI.
std::string avec_segments(const std::string& jpeg,
                          const std::vector<std::pair<uint8_t, std::string>>& app);

// The TIFF structure of EXIF data whose first directory holds only the
// orientation (1 to 8), in the byte order asked.
std::string exif_orientation(uint16_t orientation, bool gros_boutiste = false);

// A still WebP (lossless, in the extended format) carrying `exif`.
std::string en_webp_avec_exif(const Pixels& image, const std::string& exif);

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

// A PDF of the same pages whose pages each hold `liens` link annotations (at
// most 100), each to another page, as an index holds them: one over each line
// of a page_de_texte or a page_d_index. Written as current writers write large
// files: the contents compressed, the other objects in compressed object
// streams of `par_flux` objects, with a cross-reference stream.
std::string pdf_a_liens(const std::vector<std::string>& pages, int liens, size_t par_flux = 100);

// A content stream that shows `texte` (WinAnsi bytes) at the top of the page.
std::string afficher(std::string_view texte);

// A content stream of fifty lines of text, numbered with the page's `numero`.
std::string page_de_texte(int numero);

// A content stream of an index: two columns of fifty short entries, numbered
// from the page's `numero`.
std::string page_d_index(int numero);

// A PDF whose one page shows Japanese text in a Type0 font of the predefined
// CMap UniJIS-UCS2-H without ToUnicode: only the character maps of the PDF
// library's data can turn it into text.
std::string pdf_cjk();

// A PDF whose table gives a wrong place for the first page's contents, so
// that the PDF library rebuilds the table from the whole file as it reads that
// page, and whose last page's contents are defined twice: the table gives
// "ANCIENNE derniere page", the rebuilt table "NOUVELLE derniere page".
// Between them, `pages_de_liens` index pages of 100 links each.
std::string pdf_a_table_abimee(int pages_de_liens);

// Three pages whose annotations draw: a link with an appearance showing text,
// a square with the same appearance beside a bare link, then two bare links
// with a border.
std::string pdf_aux_annotations_dessinees();

// A PDF whose one content stream inflates to `taille` spaces.
std::string pdf_gonflant(uint64_t taille);
