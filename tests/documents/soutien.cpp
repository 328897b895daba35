/*
 * Builds test inputs and runs the program for the document tests. Images become PNG, JPEG, GIF,
 * WebP, TIFF or BMP bytes through their libraries, or are written byte by byte for edge cases:
 * deflate streams of runs, one-colour GIF LZW, raw PNG chunks. PDFs are assembled as numbered
 * object lists, which pdf_d_objets or pdf_compact serialize with a matching cross-reference table.
 * The JPEG readers and psnr check outputs. executer, executer_copie and executer_sous all go
 * through executer_mesure, which asks for the peak memory and turns leak detection off in the
 * child.
 */
#include "soutien.hpp"

#include <fcntl.h>
#include <gif_lib.h>
#include <png.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

#include "sortie.hpp"

// True only when the system call returns a positive value; an error return of -1 gives false.
bool landlock_disponible() {
  return ::syscall(444, nullptr, 0, 1U) > 0;
}

namespace {

// An anonymous file in memory holding `octets`, positioned at its start.
int fichier_memoire(std::string_view octets) {
  // MFD_CLOEXEC keeps the descriptor out of launched children. A failed write throws rather than
  // return a partly filled file, and the seek back lets readers start at byte 0.
  const int fd = ::memfd_create("image", MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memfd_create");
  if (!ecrire_tout(fd, octets)) throw std::runtime_error("écriture");
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// Appends the low `octets` bytes of v, most significant first: 0x0102 on 2 bytes gives 01 02.
void gros_boutiste(std::string& s, uint64_t v, int octets) {
  for (int i = octets - 1; i >= 0; --i) s += static_cast<char>(v >> (8 * i) & 0xFF);
}

// The same bytes least significant first: 0x0102 on 2 bytes gives 02 01.
void petit_boutiste(std::string& s, uint64_t v, int octets) {
  for (int i = 0; i < octets; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
}

// Its peak memory measured. LeakSanitizer inspects the process through /proc
// at exit, which a confined process can no longer open; the same code is
// leak-checked unconfined by the in-process tests.
Issue executer_mesure(const std::string& programme, Lancement l) {
  l.mesurer_pic = true;
  l.env.emplace("ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0");
  return lancer(programme, l);
}

}  // namespace

// Runs the built program. executer_copie does the same for a program at another path, as the
// module tests do with their copies.
Issue executer(const std::vector<std::string>& arguments, std::string entree,
               const std::map<std::string, std::optional<std::string>>& env) {
  return executer_copie(PELKOR_MCP, arguments, std::move(entree), env);
}

Issue executer_copie(const std::string& programme, const std::vector<std::string>& arguments,
                     std::string entree,
                     const std::map<std::string, std::optional<std::string>>& env) {
  return executer_mesure(programme, {arguments, env, std::move(entree)});
}

// prlimit gets `limite` first, then the program and its arguments, so the limit applies to the
// program. Environment and other settings come from appelant.
Issue executer_sous(const std::string& limite, const std::vector<std::string>& arguments,
                    std::string entree, Lancement appelant) {
  appelant.arguments = {limite, PELKOR_MCP};
  appelant.arguments.insert(appelant.arguments.end(), arguments.begin(), arguments.end());
  appelant.entree = std::move(entree);
  return executer_mesure("/usr/bin/prlimit", std::move(appelant));
}

// Smooth per-channel gradients give encoders and resizers varied but compressible pixels. Channel
// c uses valeurs[c], so at most 4 channels. At x=0, y=0 the values are 0, 127.5, 127.5 and 63.75,
// rounded to 0, 128, 128, 64.
Pixels image_douce(uint32_t largeur, uint32_t hauteur, unsigned canaux) {
  Pixels img{largeur, hauteur, canaux, std::vector<uint8_t>(size_t{largeur} * hauteur * canaux)};
  for (uint32_t y = 0; y < hauteur; ++y)
    for (uint32_t x = 0; x < largeur; ++x) {
      const double u = double(x) / largeur, v = double(y) / hauteur;
      const double valeurs[4] = {255 * u, 127.5 + 100 * std::sin(6 * v + 3 * u),
                                 255 * (1 - v) * (0.5 + 0.5 * u), 255 * (0.25 + 0.75 * v)};
      for (unsigned c = 0; c < canaux; ++c)
        img.a(x, y)[c] = static_cast<uint8_t>(std::lround(valeurs[c]));
    }
  return img;
}

// Each pixel is the first `canaux` bytes of couleur, which must hold at least that many.
Pixels image_unie(uint32_t largeur, uint32_t hauteur, unsigned canaux,
                  std::vector<uint8_t> couleur) {
  Pixels img{largeur, hauteur, canaux, {}};
  img.p.reserve(size_t{largeur} * hauteur * canaux);
  for (size_t i = 0; i < size_t{largeur} * hauteur; ++i)
    img.p.insert(img.p.end(), couleur.begin(), couleur.begin() + canaux);
  return img;
}

namespace {

// libpng write callback: appends to the string registered as the io pointer. png_vider has nothing
// to flush.
void png_ecrire(png_structp png, png_bytep donnees, size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(donnees), n);
}
void png_vider(png_structp) {}

}  // namespace

std::string en_png(const Pixels& image, bool entrelace) {
  std::string s;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp to this point, which turns them into an exception.
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng");
  png_set_write_fn(png, &s, png_ecrire, png_vider);
  // Indexed by channel count 1 to 4; index 0 is unused.
  constexpr int types[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                           PNG_COLOR_TYPE_RGBA};
  png_set_IHDR(png, info, image.largeur, image.hauteur, 8, types[image.canaux],
               entrelace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  std::vector<png_bytep> lignes(image.hauteur);
  // Row pointers point into the image without a copy; the const_cast only fits the API's non-const
  // type.
  for (uint32_t y = 0; y < image.hauteur; ++y) lignes[y] = const_cast<png_bytep>(image.a(0, y));
  png_set_rows(png, info, lignes.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return s;
}

// regler runs after defaults and quality are set and before compression starts, so it can override
// them, for example with a scan script.
std::string en_jpeg(const Pixels& image, int qualite,
                    const std::function<void(jpeg_compress_struct&)>& regler) {
  jpeg_compress_struct c{};
  jpeg_error_mgr e{};
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* tampon = nullptr;
  unsigned long taille = 0;
  // libjpeg allocates tampon itself. It is copied into the result and then released with
  // std::free.
  jpeg_mem_dest(&c, &tampon, &taille);
  c.image_width = image.largeur;
  c.image_height = image.hauteur;
  c.input_components = static_cast<int>(image.canaux);
  // Any channel count other than 1 is taken as RGB, so the image must then have 3 channels.
  c.in_color_space = image.canaux == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, qualite, TRUE);
  if (regler) regler(c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW ligne = const_cast<JSAMPROW>(image.a(0, c.next_scanline));
    jpeg_write_scanlines(&c, &ligne, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string s(reinterpret_cast<char*>(tampon), taille);
  std::free(tampon);
  return s;
}

// Produces a progressive JPEG whose full AC scan appears `fois` times in all: fois 3 appends two
// copies, and 0 or 1 leaves the single scan.
std::string jpeg_a_balayages(uint32_t largeur, uint32_t hauteur, size_t fois) {
  // The DC coefficients, then every AC coefficient in one scan that may be
  // repeated without the progression looking inconsistent.
  static const jpeg_scan_info balayages[] = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}};
  const std::string jpeg =
      en_jpeg(image_unie(largeur, hauteur, 1, {128}), 95, [](jpeg_compress_struct& c) {
        c.scan_info = balayages;
        c.num_scans = 2;
      });
  // The second scan with the tables written before it, up to EOI.
  const size_t sos = jpeg.find("\xFF\xDA", jpeg.find("\xFF\xDA") + 2);
  // dht is the last table marker before the second scan. It becomes the start only if it lies
  // after the first scan, so each copy carries the tables its scan needs and nothing of the first
  // scan.
  const size_t dht = jpeg.rfind("\xFF\xC4", sos);
  const size_t debut = dht != std::string::npos && dht > jpeg.find("\xFF\xDA") ? dht : sos;
  // The copied piece stops two bytes short of the end, leaving out the end marker, which is
  // appended once after all copies.
  const std::string balayage = jpeg.substr(debut, jpeg.size() - 2 - debut);
  std::string s = jpeg.substr(0, jpeg.size() - 2);
  s.reserve(s.size() + balayage.size() * fois + 2);
  for (size_t i = 1; i < fois; ++i) s += balayage;
  return s + "\xFF\xD9";
}

// Inserts the segments right after the first two bytes, in the order given. Each is 0xFF, the
// marker, a big-endian length that counts its own two bytes, then the payload: a 10-byte payload
// gets length 12.
std::string avec_segments(const std::string& jpeg,
                          const std::vector<std::pair<uint8_t, std::string>>& app) {
  std::string segments;
  for (const auto& [marqueur, charge] : app) {
    segments += '\xFF';
    segments += static_cast<char>(marqueur);
    gros_boutiste(segments, charge.size() + 2, 2);
    segments += charge;
  }
  return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

// A TIFF-structured block in either byte order: the header, then at offset 8 one directory with a
// single entry. That entry holds one two-byte value, orientation, padded to the four-byte value
// field.
std::string exif_orientation(uint16_t orientation, bool gros) {
  std::string s = gros ? std::string("MM\x00\x2A", 4) : std::string("II\x2A\x00", 4);
  const auto n = [&](uint64_t v, int octets) {
    gros ? gros_boutiste(s, v, octets) : petit_boutiste(s, v, octets);
  };
  n(8, 4);  // the first directory
  n(1, 2);  // one entry
  n(0x0112, 2), n(3, 2), n(1, 4), n(orientation, 2), n(0, 2);
  n(0, 4);  // no next directory
  return s;
}

// Encodes the image losslessly, then adds the bytes as the EXIF chunk. With copy flag 1 the mux
// keeps its own copies of both inputs.
std::string en_webp_avec_exif(const Pixels& image, const std::string& exif) {
  const std::string simple = en_webp(image);
  WebPMux* mux = WebPMuxNew();
  const WebPData flux{reinterpret_cast<const uint8_t*>(simple.data()), simple.size()};
  const WebPData donnees{reinterpret_cast<const uint8_t*>(exif.data()), exif.size()};
  WebPMuxSetImage(mux, &flux, 1);
  WebPMuxSetChunk(mux, "EXIF", &donnees, 1);
  WebPData sortie;
  WebPDataInit(&sortie);
  if (WebPMuxAssemble(mux, &sortie) != WEBP_MUX_OK) throw std::runtime_error("webpmux");
  std::string s(reinterpret_cast<const char*>(sortie.bytes), sortie.size);
  WebPDataClear(&sortie);
  WebPMuxDelete(mux);
  return s;
}

namespace {

// giflib write callback: appends to the string given to EGifOpen and reports all n bytes as
// written.
int gif_ecrire(GifFileType* gif, const GifByteType* donnees, int n) {
  static_cast<std::string*>(gif->UserData)
      ->append(reinterpret_cast<const char*>(donnees), static_cast<size_t>(n));
  return n;
}

// Rounds each of the first three channels to one of six levels and combines them as r*36 + g*6 +
// b, an index into en_gif's colour cube. (255, 128, 0) gives levels 5, 3, 0 and index 198, whose
// palette colour is (255, 153, 0).
uint8_t indice_cube(const uint8_t* p) {
  const auto n = [](uint8_t v) { return (v * 5 + 127) / 255; };
  return static_cast<uint8_t>(n(p[0]) * 36 + n(p[1]) * 6 + n(p[2]));
}

}  // namespace

std::string en_gif(const Pixels& image, bool entrelace, std::optional<uint8_t> transparent) {
  std::string s;
  int erreur = 0;
  GifFileType* gif = EGifOpen(&s, gif_ecrire, &erreur);
  GifColorType couleurs[256] = {};
  // Entry i holds levels i/36, i/6%6 and i%6, each times 51 to span 0 to 255. Entries 216 to 255
  // stay black.
  for (int i = 0; i < 216; ++i)
    couleurs[i] = {static_cast<GifByteType>(i / 36 * 51), static_cast<GifByteType>(i / 6 % 6 * 51),
                   static_cast<GifByteType>(i % 6 * 51)};
  ColorMapObject* palette = GifMakeMapObject(256, couleurs);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, static_cast<int>(image.largeur), static_cast<int>(image.hauteur), 8, 0,
                    palette);
  // The control extension must precede the image descriptor it applies to.
  if (transparent) {
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = *transparent;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
  }
  EGifPutImageDesc(gif, 0, 0, static_cast<int>(image.largeur), static_cast<int>(image.hauteur),
                   entrelace, nullptr);
  std::vector<GifPixelType> ligne(image.largeur);
  std::vector<uint32_t> ordre;
  // Rows in GIF interlace order over four passes: 5 rows give 0, 4, 2, 1, 3.
  if (entrelace) {
    const uint32_t debut[] = {0, 4, 2, 1}, pas[] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
      for (uint32_t y = debut[p]; y < image.hauteur; y += pas[p]) ordre.push_back(y);
  } else {
    for (uint32_t y = 0; y < image.hauteur; ++y) ordre.push_back(y);
  }
  for (const uint32_t y : ordre) {
    for (uint32_t x = 0; x < image.largeur; ++x) ligne[x] = indice_cube(image.a(x, y));
    EGifPutLine(gif, ligne.data(), static_cast<int>(image.largeur));
  }
  EGifCloseFile(gif, &erreur);
  GifFreeMapObject(palette);
  return s;
}

std::string en_webp(const Pixels& image) {
  uint8_t* sortie = nullptr;
  // Bytes per row, with no padding. Only 4 channels select RGBA; any other count is read as RGB.
  const int pas = static_cast<int>(image.largeur * image.canaux);
  const int l = static_cast<int>(image.largeur), h = static_cast<int>(image.hauteur);
  const size_t n = image.canaux == 4 ? WebPEncodeLosslessRGBA(image.p.data(), l, h, pas, &sortie)
                                     : WebPEncodeLosslessRGB(image.p.data(), l, h, pas, &sortie);
  std::string s(reinterpret_cast<char*>(sortie), n);
  // The library allocated the output, so WebPFree releases it after the copy.
  WebPFree(sortie);
  return s;
}

// Every frame takes the first image's size and is read as RGBA at 4 bytes per pixel, so each must
// be a 4-channel image of that size.
std::string en_webp_anime(const std::vector<Pixels>& images) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  const int l = static_cast<int>(images[0].largeur), h = static_cast<int>(images[0].hauteur);
  WebPAnimEncoder* encodeur = WebPAnimEncoderNew(l, h, &options);
  WebPConfig reglages;
  WebPConfigInit(&reglages);
  reglages.lossless = 1;
  int instant = 0;
  for (const Pixels& image : images) {
    WebPPicture image_webp;
    WebPPictureInit(&image_webp);
    image_webp.use_argb = 1;
    image_webp.width = l;
    image_webp.height = h;
    WebPPictureImportRGBA(&image_webp, image.p.data(), l * 4);
    // Timestamps 0, 100, 200 and so on, so each frame lasts 100 ms.
    WebPAnimEncoderAdd(encodeur, &image_webp, instant, &reglages);
    WebPPictureFree(&image_webp);
    instant += 100;
  }
  // The call with no frame sets the end time of the last frame.
  WebPAnimEncoderAdd(encodeur, nullptr, instant, nullptr);
  WebPData donnees;
  WebPDataInit(&donnees);
  WebPAnimEncoderAssemble(encodeur, &donnees);
  std::string s(reinterpret_cast<const char*>(donnees.bytes), donnees.size);
  WebPDataClear(&donnees);
  WebPAnimEncoderDelete(encodeur);
  return s;
}

std::string en_tiff(const Pixels& image, uint16_t compression, uint16_t orientation) {
  // libtiff writes into a memory file through a duplicate descriptor. TIFFClose closes only that
  // duplicate, which keeps fd open to measure and read back the result.
  const int fd = fichier_memoire("");
  TIFF* t = TIFFFdOpen(::dup(fd), "image.tif", "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, image.largeur);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, image.hauteur);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, image.canaux);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  // Photometric RGB whatever the channel count. With 4 channels, the fourth is declared as
  // unassociated alpha.
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
  if (image.canaux == 4) {
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  for (uint32_t y = 0; y < image.hauteur; ++y)
    TIFFWriteScanline(t, const_cast<uint8_t*>(image.a(0, y)), y, 0);
  TIFFClose(t);
  // After closing, the end offset is the file size, and pread reads from byte 0 without moving the
  // offset.
  const off_t taille = ::lseek(fd, 0, SEEK_END);
  std::string s(static_cast<size_t>(taille), '\0');
  if (::pread(fd, s.data(), s.size(), 0) != taille) throw std::runtime_error("tiff");
  ::close(fd);
  return s;
}

// A 24-bit BMP from the first three channels. Each row is padded to a multiple of 4 bytes: width 5
// gives 15 bytes, padded to 18.
std::string en_bmp(const Pixels& image, bool descendant) {
  const uint32_t pas = (image.largeur * 3 + 3) / 4 * 4;
  const uint32_t donnees = pas * image.hauteur;
  std::string s;
  const auto u16 = [&](uint32_t v) { s += char(v & 0xFF), s += char(v >> 8 & 0xFF); };
  const auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  s += "BM";
  // File header: total size is the 54 header bytes plus pixel data, and pixels start at offset 54.
  u32(54 + donnees), u32(0), u32(54);
  // 40-byte info header. A negative height, written as 0 - hauteur in two's complement, marks rows
  // stored top-down; otherwise the loop below writes them bottom-up.
  u32(40), u32(image.largeur), u32(descendant ? 0u - image.hauteur : image.hauteur), u16(1),
      u16(24), u32(0), u32(donnees);
  u32(2835), u32(2835), u32(0), u32(0);
  for (uint32_t i = 0; i < image.hauteur; ++i) {
    const uint32_t y = descendant ? i : image.hauteur - 1 - i;
    for (uint32_t x = 0; x < image.largeur; ++x) {
      const uint8_t* p = image.a(x, y);
      // Stored blue, green, red.
      s += char(p[2]), s += char(p[1]), s += char(p[0]);
    }
    s.append(pas - image.largeur * 3, '\0');
  }
  return s;
}

namespace {

// Bits in the order deflate and LZW pack them: the first in the lowest bit.
class Bits {
 public:
  // Keeps a reference to s, so the string must outlive the writer.
  explicit Bits(std::string& s) : s_(s) {}
  void ecrire(uint32_t valeur, int nombre) {
    // New bits go above the compte_ pending ones and whole bytes leave from the low end. compte_
    // thus stays below 8 between calls, and a 32-bit value always fits in the 64-bit reserve.
    reserve_ |= uint64_t{valeur} << compte_;
    compte_ += nombre;
    for (; compte_ >= 8; compte_ -= 8, reserve_ >>= 8) s_ += static_cast<char>(reserve_ & 0xFF);
  }
  // Huffman codes go most significant bit first.
  void code(uint32_t valeur, int nombre) {
    uint32_t inverse = 0;
    // Reverses the nombre bits: code(0b110, 3) writes 0b011, so the code's highest bit goes out
    // first.
    for (int i = 0; i < nombre; ++i) inverse |= (valeur >> i & 1) << (nombre - 1 - i);
    ecrire(inverse, nombre);
  }
  void vider() {
    // Pads the last partial byte with zero bits; when already byte-aligned it adds nothing.
    if (compte_ > 0) ecrire(0, 8 - compte_);
  }

 private:
  std::string& s_;
  uint64_t reserve_ = 0;
  int compte_ = 0;
};

// A literal byte in deflate's fixed code.
void litteral(Bits& b, uint8_t octet) {
  // In the fixed code, literals 0 to 143 are 8-bit codes from 0x30 and 144 to 255 are 9-bit codes
  // from 0x190.
  if (octet < 144)
    b.code(0x30 + octet, 8);
  else
    b.code(0x190 + (octet - 144), 9);
}

}  // namespace

// Deflates runs of equal bytes into a zlib stream with one fixed-code block. A run is one literal,
// then length-258 distance-1 copies while they fit, then single literals: a run of 300 gives 1
// literal, one copy and 41 literals. Zero-length runs emit nothing.
std::string zlib_de_plages(const Plages& plages) {
  std::string s = "\x78\x01";
  Bits b(s);
  b.ecrire(1, 1);  // last block
  b.ecrire(1, 2);  // fixed Huffman codes
  constexpr uint64_t m = 65521;
  uint64_t a = 1, somme = 0;  // Adler-32
  for (const auto& [octet, n] : plages) {
    if (n == 0) continue;
    litteral(b, octet);
    uint64_t reste = n - 1;
    for (; reste >= 258; reste -= 258) {
      b.code(0xC5, 8);  // length 258 (symbol 285)
      b.code(0, 5);     // distance 1
    }
    for (; reste > 0; --reste) litteral(b, octet);
    // Adler-32 for a whole run at once: n bytes of value o add n*o to a, and n*a + o*n(n+1)/2 to
    // the sum. From a=1, sum=0, three bytes of 2 give a=7 and sum 3+12=15, as byte by byte (3, 8,
    // 15). 128-bit products keep huge runs from overflowing before the modulo.
    const unsigned __int128 triangle = static_cast<unsigned __int128>(n) * (n + 1) / 2;
    somme = static_cast<uint64_t>(
        (somme + static_cast<unsigned __int128>(n) * a + triangle * octet) % m);
    a = static_cast<uint64_t>((a + static_cast<unsigned __int128>(n) * octet) % m);
  }
  b.code(0, 7);  // end of block
  b.vider();
  // The checksum follows the block big-endian, with the sum in the high half.
  gros_boutiste(s, somme << 16 | a, 4);
  return s;
}

// A PNG chunk: the big-endian data length, the type, the data, then a CRC over type and data but
// not the length. An empty IEND is 12 bytes.
std::string bloc_png(std::string_view type, std::string_view donnees) {
  std::string s;
  gros_boutiste(s, donnees.size(), 4);
  s += type;
  s += donnees;
  const auto* debut = reinterpret_cast<const Bytef*>(s.data() + 4);
  gros_boutiste(s, ::crc32(0, debut, static_cast<uInt>(s.size() - 4)), 4);
  return s;
}

namespace {

// Signature, then a 13-byte IHDR (size, depth, colour type, compression 0, filter 0, interlace
// flag), the caller's chunks, one IDAT deflated from plages, and IEND. plages are the bytes after
// inflation, so any per-row filter bytes must be among them.
std::string png_complet(uint32_t largeur, uint32_t hauteur, uint8_t profondeur, uint8_t type,
                        bool entrelace, const Plages& plages, const std::string& avant_idat) {
  std::string entete;
  gros_boutiste(entete, largeur, 4);
  gros_boutiste(entete, hauteur, 4);
  entete += std::string{static_cast<char>(profondeur), static_cast<char>(type), 0, 0,
                        static_cast<char>(entrelace)};
  return "\x89PNG\r\n\x1A\n" + bloc_png("IHDR", entete) + avant_idat +
         bloc_png("IDAT", zlib_de_plages(plages)) + bloc_png("IEND", "");
}

}  // namespace

std::string png_de_plages(uint32_t largeur, uint32_t hauteur, uint8_t type, const Plages& plages,
                          const std::string& avant_idat) {
  return png_complet(largeur, hauteur, 8, type, false, plages, avant_idat);
}

std::string entete_png(uint32_t largeur, uint32_t hauteur, uint8_t profondeur, uint8_t type,
                       bool entrelace) {
  // The IDAT inflates to a single zero byte, so only the header describes the image, whatever size
  // and depth it declares.
  return png_complet(largeur, hauteur, profondeur, type, entrelace, {{0, 1}}, {});
}

std::string gif_de_cadre(uint16_t ecran_largeur, uint16_t ecran_hauteur, uint16_t largeur,
                         uint16_t hauteur, bool entrelace) {
  // A GIF89a whose single frame, at the origin, is pixel code 1 throughout, written as one LZW
  // stream of growing runs.
  std::string s = "GIF89a";
  petit_boutiste(s, ecran_largeur, 2);
  petit_boutiste(s, ecran_hauteur, 2);
  s += std::string(
      "\x80\x00\x00"
      "\x00\x00\x00"
      "\xFF\xFF\xFF",
      9);  // black, white
  s += '\x2C';
  petit_boutiste(s, 0, 4);  // left, top
  petit_boutiste(s, largeur, 2);
  petit_boutiste(s, hauteur, 2);
  s += entrelace ? '\x40' : '\x00';
  s += '\x02';  // LZW minimum code size

  // The codes as giflib reads them: the table grows by one entry per code
  // after the first, and the code width with it, up to 12 bits and 4096 entries.
  std::string lzw;
  Bits b(lzw);
  // With a 2-bit minimum, clear is 4 and end is 5, so new entries start at 6 with 3-bit codes.
  uint32_t suivant = 6, taille = 3;
  const auto emettre = [&](uint32_t code, bool ajoute) {
    b.ecrire(code, static_cast<int>(taille));
    // Each code after the first one after clear adds an entry. The width grows when the next entry
    // reaches 2^taille: emitting 6 then 7 brings suivant to 8 and the width to 4 bits. At 4096
    // entries the table stops growing and the width stays at 12.
    if (ajoute && suivant < 4096 && ++suivant == (1u << taille) && taille < 12) ++taille;
  };
  emettre(4, false);  // clear
  emettre(1, false);  // one white pixel
  uint64_t reste = uint64_t{largeur} * hauteur - 1;
  // Code k ≥ 6 stands for k − 4 white pixels: each new entry is the one just read.
  for (uint64_t longueur = 2; reste >= longueur;) {
    const uint32_t code = static_cast<uint32_t>(longueur + 4);
    emettre(code, true);
    reste -= longueur;
    if (longueur < 4091) ++longueur;
  }
  // The leftover is shorter than the last run, so its code is already in the table: in that
  // example, the last 2 pixels are code 6.
  if (reste > 0) emettre(reste == 1 ? 1 : static_cast<uint32_t>(reste + 4), true);
  emettre(5, false);  // end of information
  b.vider();
  // The LZW bytes go in sub-blocks of at most 255, each after its length byte. A zero-length block
  // and the ';' trailer end the file.
  for (size_t i = 0; i < lzw.size(); i += 255) {
    const std::string bloc = lzw.substr(i, 255);
    s += static_cast<char>(bloc.size());
    s += bloc;
  }
  s += '\0';
  s += ';';
  return s;
}

namespace {

// The error manager comes first, so the pointer stored in err can be cast back to the whole
// struct.
struct ErreurJpeg {
  jpeg_error_mgr base;
  jmp_buf retour;
};

// Replaces libjpeg's fatal-error exit with a jump back to the caller's setjmp.
void jpeg_sortir(j_common_ptr c) {
  longjmp(reinterpret_cast<ErreurJpeg*>(c->err)->retour, 1);
}

}  // namespace

std::optional<JpegLu> lire_jpeg(std::string_view jpeg) {
  jpeg_decompress_struct d{};
  ErreurJpeg e{};
  d.err = jpeg_std_error(&e.base);
  e.base.error_exit = jpeg_sortir;
  static JpegLu lu;  // outside the frame that longjmp leaves
  lu = {};
  // Any fatal error while reading lands here: the decoder is destroyed and no result is returned.
  if (setjmp(e.retour)) {
    jpeg_destroy_decompress(&d);
    return std::nullopt;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&d, TRUE);
  // Output is forced to RGB, so a grey JPEG also comes back with 3 channels.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  // Quantisation tables present in the file, 64 values each, in table-slot order.
  for (int t = 0; t < NUM_QUANT_TBLS; ++t)
    if (d.quant_tbl_ptrs[t] != nullptr)
      lu.tables.emplace_back(d.quant_tbl_ptrs[t]->quantval, d.quant_tbl_ptrs[t]->quantval + 64);
  lu.image = {d.output_width, d.output_height, 3,
              std::vector<uint8_t>(size_t{d.output_width} * d.output_height * 3)};
  while (d.output_scanline < d.output_height) {
    JSAMPROW ligne = lu.image.a(0, d.output_scanline);
    jpeg_read_scanlines(&d, &ligne, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return std::move(lu);
}

// Reads DCT coefficients without decoding pixels. Each component gives one vector holding its
// blocks row by row, 64 coefficients per block.
std::optional<std::vector<std::vector<int16_t>>> coefficients_jpeg(std::string_view jpeg) {
  jpeg_decompress_struct d{};
  ErreurJpeg e{};
  d.err = jpeg_std_error(&e.base);
  e.base.error_exit = jpeg_sortir;
  static std::vector<std::vector<int16_t>> lus;  // outside the frame that longjmp leaves
  lus = {};
  if (setjmp(e.retour)) {
    jpeg_destroy_decompress(&d);
    return std::nullopt;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&d, TRUE);
  jvirt_barray_ptr* tableaux = jpeg_read_coefficients(&d);
  for (int c = 0; c < d.num_components; ++c) {
    const jpeg_component_info& composante = d.comp_info[c];
    auto& blocs = lus.emplace_back();
    for (JDIMENSION y = 0; y < composante.height_in_blocks; ++y) {
      const JBLOCKARRAY ligne =
          d.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&d), tableaux[c], y, 1, FALSE);
      for (JDIMENSION x = 0; x < composante.width_in_blocks; ++x)
        blocs.insert(blocs.end(), ligne[0][x], ligne[0][x] + DCTSIZE2);
    }
  }
  // A decoder that had to resynchronise or pad the data tells it by a warning.
  const bool propre = e.base.num_warnings == 0;
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  // Warnings, like fatal errors, give no result.
  if (!propre) return std::nullopt;
  return std::move(lus);
}

// Images of different byte counts score 0, and identical ones score 99 instead of infinity.
// Otherwise the score is 10·log10(255²/MSE), so an MSE of 1 gives about 48.1.
double psnr(const Pixels& a, const Pixels& b) {
  if (a.p.size() != b.p.size()) return 0;
  double somme = 0;
  for (size_t i = 0; i < a.p.size(); ++i) {
    const double d = double(a.p[i]) - b.p[i];
    somme += d * d;
  }
  const double mse = somme / a.p.size();
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Shows texte at (20, 700) in /F1 at 12 points. texte goes between the parentheses unescaped, so
// it must already be a valid literal string body.
std::string afficher(std::string_view texte) {
  return "BT /F1 12 Tf 20 700 Td (" + std::string(texte) + ") Tj ET";
}

// Fifty lines, 14 points apart, from (56, 760). The ' operator moves to the next line before
// showing each.
std::string page_de_texte(int numero) {
  std::string flux = "BT /F1 11 Tf 14 TL 56 760 Td";
  for (int ligne = 0; ligne < 50; ++ligne)
    flux += " (Page " + std::to_string(numero) + ", ligne " + std::to_string(ligne) +
            " : le coffre chiffr\351 garde les documents de l'abonn\351 \340 l'abri.) '";
  return flux + " ET";
}

std::string page_d_index(int numero) {
  std::string flux;
  for (int colonne = 0; colonne < 2; ++colonne) {
    flux += " BT /F1 10 Tf 14 TL " + std::to_string(56 + 264 * colonne) + " 760 Td";
    for (int ligne = 0; ligne < 50; ++ligne) {
      const int entree = (numero * 2 + colonne) * 50 + ligne;
      flux += " (Coffre " + std::to_string(entree) + " . . . " + std::to_string(entree % 997 + 1) +
              ") '";
    }
    flux += " ET";
  }
  return flux;
}

namespace {

// A PDF of these objects, numbered from 1 (the catalogue), with a correct
// cross-reference table; `bourrage` bytes of comment make it larger.
std::string pdf_d_objets(const std::vector<std::string>& objets, size_t bourrage = 0) {
  std::string s = "%PDF-1.4\n";
  // The padding is one comment line of bourrage bytes in all: '%', bourrage-2 x's and a newline. A
  // bourrage of 1 still adds 2 bytes.
  if (bourrage > 0) {
    s += '%';
    s.append(bourrage > 2 ? bourrage - 2 : 0, 'x');
    s += '\n';
  }
  std::vector<size_t> positions;
  for (const auto& corps : objets) {
    // Offsets are taken just before each object is written, and numbers follow the order of
    // objets.
    positions.push_back(s.size());
    s += std::to_string(positions.size()) + " 0 obj\n" + corps + "\nendobj\n";
  }
  const size_t xref = s.size();
  char ligne[32];
  // Entry 0 heads the free list. Each entry line is exactly 20 bytes, as the table format
  // requires.
  s += "xref\n0 " + std::to_string(positions.size() + 1) + "\n0000000000 65535 f \n";
  for (const size_t p : positions) {
    std::snprintf(ligne, sizeof ligne, "%010zu 00000 n \n", p);
    s += ligne;
  }
  s += "trailer\n<< /Size " + std::to_string(positions.size() + 1) +
       " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return s;
}

// dictionnaire follows /Length directly, so it must start with a space.
std::string flux(const std::string& dictionnaire, const std::string& octets) {
  return "<< /Length " + std::to_string(octets.size()) + dictionnaire + " >>\nstream\n" + octets +
         "\nendstream";
}

// One page (object 3) whose resources name font 5 as /F1 and whose contents are object 4.
std::vector<std::string> une_page(std::string contenu, std::string police) {
  return {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
          "/Resources << /Font << /F1 5 0 R >> >> >>",
          std::move(contenu), std::move(police)};
}

const std::string helvetica =
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// A zlib stream sized by compressBound, then cut to the compressed size. Any failure throws.
std::string comprimer(std::string_view octets) {
  uLongf taille = compressBound(octets.size());
  std::string s(taille, '\0');
  if (compress(reinterpret_cast<Bytef*>(s.data()), &taille,
               reinterpret_cast<const Bytef*>(octets.data()), octets.size()) != Z_OK)
    throw std::runtime_error("zlib");
  s.resize(taille);
  return s;
}

// A PDF 1.5 of these objects, numbered from 1 (the catalogue), as current
// writers make large ones: every object but the streams (which no object
// stream may hold) in compressed object streams of `par_flux`, found through
// a compressed cross-reference stream.
std::string pdf_compact(const std::vector<std::string>& objets, size_t par_flux) {
  // One row of the cross-reference stream, written as 1, 4 and 2 big-endian bytes to match /W [1 4
  // 2]. Rows never filled, entry 0 among them, stay type 0 with generation 0xFFFF.
  struct Entree {
    uint8_t type;  // 1: at an offset in the file; 2: in an object stream
    uint32_t ou;   // the offset, or the object stream's number
    uint16_t rang;
  };
  std::vector<Entree> entrees(objets.size() + 1, {0, 0, 0xFFFF});
  std::string s = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
  // Writes an object uncompressed and records its offset. The table grows when numero lies past
  // the given objects, as object streams' numbers do.
  const auto ecrire_objet = [&](size_t numero, const std::string& corps) {
    if (entrees.size() <= numero) entrees.resize(numero + 1);
    entrees[numero] = {1, static_cast<uint32_t>(s.size()), 0};
    s += std::to_string(numero) + " 0 obj\n" + corps + "\nendobj\n";
  };
  std::vector<size_t> en_attente;
  // The stream takes the next free number. Its header lists each held object's number and offset
  // in the body, and /First gives the header's length. For five objects with par_flux 2 and object
  // 4 a stream: 1 and 2 go into stream 6, 4 stays outside, 3 and 5 go into stream 7, and the
  // cross-reference stream is 8.
  const auto ecrire_groupe = [&] {
    const size_t numero = entrees.size();
    std::string tete, corps;
    for (size_t rang = 0; rang < en_attente.size(); ++rang) {
      tete += std::to_string(en_attente[rang]) + " " + std::to_string(corps.size()) + " ";
      corps += objets[en_attente[rang] - 1] + "\n";
      entrees[en_attente[rang]] = {2, static_cast<uint32_t>(numero), static_cast<uint16_t>(rang)};
    }
    ecrire_objet(numero,
                 flux(" /Type /ObjStm /N " + std::to_string(en_attente.size()) + " /First " +
                          std::to_string(tete.size()) + " /Filter /FlateDecode",
                      comprimer(tete + corps)));
    en_attente.clear();
  };
  for (size_t numero = 1; numero <= objets.size(); ++numero) {
    // Streams built by flux end in endstream, and an object stream cannot hold them.
    if (objets[numero - 1].ends_with("endstream")) {
      ecrire_objet(numero, objets[numero - 1]);
      continue;
    }
    en_attente.push_back(numero);
    // A par_flux of 0 never matches, so every object is held for one stream at the end.
    if (en_attente.size() == par_flux) ecrire_groupe();
  }
  if (!en_attente.empty()) ecrire_groupe();
  // The cross-reference stream takes the next number and lists itself too.
  const size_t xref = s.size(), numero = entrees.size();
  entrees.push_back({1, static_cast<uint32_t>(xref), 0});
  std::string table;
  for (const auto& e : entrees) {
    gros_boutiste(table, e.type, 1);
    gros_boutiste(table, e.ou, 4);
    gros_boutiste(table, e.rang, 2);
  }
  s += std::to_string(numero) + " 0 obj\n" +
       flux(" /Type /XRef /Size " + std::to_string(entrees.size()) +
                " /W [1 4 2] /Root 1 0 R /Filter /FlateDecode",
            comprimer(table)) +
       "\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return s;
}

// The link annotations of one page of `n`, each over a line of page_de_texte
// or, past fifty, of a second column, and each to another page (page k is
// object 3 + 2k).
std::vector<std::string> liens_de_page(size_t page, size_t n, int liens) {
  std::vector<std::string> objets;
  for (int j = 0; j < liens; ++j) {
    // Links 0 to 49 fall in the left column and 50 to 99 in the right, one per 14-point line. Page
    // 0 of 3, link 0: rect [56 743 292 754] to page 1, object 5.
    const int gauche = 56 + 264 * (j / 50), bas = 743 - 14 * (j % 50);
    const size_t cible = (page + static_cast<size_t>(j) + 1) % n;
    objets.push_back("<< /Type /Annot /Subtype /Link /Rect [" + std::to_string(gauche) + " " +
                     std::to_string(bas) + " " + std::to_string(gauche + 236) + " " +
                     std::to_string(bas + 11) + "] /Border [0 0 0] /Dest [" +
                     std::to_string(3 + 2 * cible) + " 0 R /Fit] >>");
  }
  return objets;
}

// Catalogue, page tree, each page and its contents (compressed or not), the
// font, then the links of every page.
std::vector<std::string> objets_de_pages(const std::vector<std::string>& pages, int liens,
                                         bool comprime) {
  // Page i is object 3+2i and its contents 4+2i. The font is 3+2n, and link j of page i is
  // 4+2n+i*liens+j. With two pages of three links: font 7, links 8 to 13, page 1's first link 11.
  const size_t n = pages.size();
  std::vector<std::string> objets = {"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string enfants;
  for (size_t i = 0; i < n; ++i) enfants += std::to_string(3 + 2 * i) + " 0 R ";
  objets.push_back("<< /Type /Pages /Kids [" + enfants + "] /Count " + std::to_string(n) + " >>");
  const std::string police = std::to_string(3 + 2 * n);
  for (size_t i = 0; i < n; ++i) {
    std::string annotations;
    for (int j = 0; j < liens; ++j)
      annotations += std::to_string(4 + 2 * n + i * static_cast<size_t>(liens) + j) + " 0 R ";
    objets.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                     std::to_string(4 + 2 * i) + " 0 R /Resources << /Font << /F1 " + police +
                     " 0 R >> >>" + (liens > 0 ? " /Annots [" + annotations + "]" : "") + " >>");
    objets.push_back(comprime ? flux(" /Filter /FlateDecode", comprimer(pages[i]))
                              : flux("", pages[i]));
  }
  objets.push_back(helvetica);
  for (size_t i = 0; i < n; ++i)
    for (auto& lien : liens_de_page(i, n, liens)) objets.push_back(std::move(lien));
  return objets;
}

}  // namespace

// Uncompressed contents and no links, with an optional padding comment.
std::string pdf(const std::vector<std::string>& pages, size_t bourrage) {
  return pdf_d_objets(objets_de_pages(pages, 0, false), bourrage);
}

// Compressed contents with liens links per page; objects other than streams are packed par_flux to
// an object stream.
std::string pdf_a_liens(const std::vector<std::string>& pages, int liens, size_t par_flux) {
  return pdf_compact(objets_de_pages(pages, liens, true), par_flux);
}

// A Type0 font whose descendant (object 6) and descriptor (object 7) come with no embedded font
// program. The content shows two-byte codes.
std::string pdf_cjk() {
  auto objets = une_page(
      flux("", "BT /F1 24 Tf 20 700 Td <30533093306B3061306F> Tj ET"),  // こんにちは
      "<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular /Encoding /UniJIS-UCS2-H "
      "/DescendantFonts [6 0 R] >>");
  objets.push_back(
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> "
      "/FontDescriptor 7 0 R /DW 1000 >>");
  objets.push_back(
      "<< /Type /FontDescriptor /FontName /KozMinPr6N-Regular /Flags 4 "
      "/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 "
      "/StemV 80 >>");
  return pdf_d_objets(objets);
}

// Contents that inflate to taille spaces. Each 258 bytes costs 13 bits, so 10^9 spaces take about
// 6.3 MB.
std::string pdf_gonflant(uint64_t taille) {
  return pdf_d_objets(
      une_page(flux(" /Filter /FlateDecode", zlib_de_plages({{' ', taille}})), helvetica));
}

std::string pdf_a_table_abimee(int pages_de_liens) {
  std::vector<std::string> pages = {afficher("Premiere page")};
  for (int i = 1; i <= pages_de_liens; ++i) pages.push_back(page_d_index(i));
  pages.push_back(afficher("ANCIENNE derniere page"));
  const size_t derniere = pages.size() - 1;
  // A short first page, pages_de_liens index pages and an old last page, each with 100 links.
  std::string s = pdf_d_objets(objets_de_pages(pages, 100, false));
  // The later definition of the last page's contents, after the end of the
  // file, where only a rebuilt table finds it.
  const std::string contenu = afficher("NOUVELLE derniere page");
  s += std::to_string(4 + 2 * derniere) + " 0 obj\n" + flux("", contenu) + "\nendobj\n";
  // The first page's contents (object 4) sent to where object 1 stands.
  const size_t table = s.find("\nxref\n") + 1;
  const size_t entree = s.find('\n', s.find('\n', table) + 1) + 1 + 4 * 20;
  s.replace(entree, 10, s.substr(entree - 3 * 20, 10));
  return s;
}

// Three pages. Page 1 has a link with an appearance stream; page 2 a square annotation sharing
// that appearance, plus a bare link; page 3 that same bare link listed twice. Objects 10, 11 and
// 12 are these annotations, and 13 is the form with the text.
std::string pdf_aux_annotations_dessinees() {
  const std::string lien =
      "/Subtype /Link /Rect [20 600 300 620] /Border [0 0 1] /Dest [3 0 R /Fit]";
  std::vector<std::string> objets = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>",
      // A link drawn by an appearance of its own, which shows text.
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 9 0 R >> >> /Annots [10 0 R] >>",
      flux("", afficher("Page au lien dessine")),
      // A note whose appearance shows text, beside a bare link.
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R "
      "/Resources << /Font << /F1 9 0 R >> >> /Annots [12 0 R 11 0 R] >>",
      flux("", afficher("Page a la note")),
      // Bare links only, bordered.
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 8 0 R "
      "/Resources << /Font << /F1 9 0 R >> >> /Annots [12 0 R 12 0 R] >>",
      flux("", afficher("Page aux liens nus")),
      helvetica,
      "<< /Type /Annot " + lien + " /AP << /N 13 0 R >> >>",
      "<< /Type /Annot /Subtype /Square /Rect [20 500 300 520] /AP << /N 13 0 R >> >>",
      "<< /Type /Annot " + lien + " /C [1 0 0] >>",
      flux(" /Type /XObject /Subtype /Form /BBox [0 0 280 20] /Resources << /Font << /F1 9 0 R "
           ">> >>",
           "BT /F1 10 Tf 2 6 Td (Texte de l'apparence) Tj ET"),
  };
  return pdf_d_objets(objets);
}
