/*
 * Encodes a three-channel image as a baseline JPEG with a fixed quality and the standard tables.
 * encoder_jpeg writes the headers and then walks the 8x8 blocks in raster order. For each block,
 * bloc_ycc converts RGB to level-shifted Y, Cb and Cr, and coder_bloc runs the DCT, quantises in
 * zigzag order and writes Huffman codes into the same string through a single Bits writer. Each
 * component keeps its own DC predictor across all blocks, so the blocks must be coded in this
 * order and none may be skipped.
 */
#include "encodeur_jpeg.hpp"

#include <cmath>
#include <numbers>
#include <span>

namespace {

// Scales the tables through pour_qualite; at 50 the factor would be 100 and the Annex K tables
// would stay as they are.
constexpr int qualite = 80;

// The tables of ITU-T T.81 Annex K (K.1, K.2), in natural order.
constexpr std::array<uint8_t, 64> luminance_k1 = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<uint8_t, 64> chrominance_k2 = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Natural index of each position of the zigzag order.
constexpr std::array<uint8_t, 64> zigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Each entry becomes base * factor / 100, rounded half up and clamped to 1..255 so that no divisor
// is zero. For quality 80, 16 gives (640 + 50) / 100 = 6, and 99 gives 40.
constexpr std::array<uint8_t, 64> pour_qualite(const std::array<uint8_t, 64>& base) {
  std::array<uint8_t, 64> t{};
  const int facteur = 200 - 2 * qualite;  // 40 for quality 80
  for (size_t i = 0; i < 64; ++i) {
    const int v = (base[i] * facteur + 50) / 100;
    t[i] = static_cast<uint8_t>(v < 1 ? 1 : v > 255 ? 255 : v);
  }
  return t;
}

// The standard Huffman tables of Annex K.3: code counts by length 1 to 16, then values.
struct TableHuffman {
  // The high nibble is the class (0 for DC, 1 for AC) and the low nibble is the table number, as
  // the DHT segment carries them.
  uint8_t classe_et_numero;
  std::array<uint8_t, 16> longueurs;
  std::span<const uint8_t> valeurs;
};

constexpr uint8_t valeurs_dc[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr uint8_t valeurs_ac_luminance[] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr uint8_t valeurs_ac_chrominance[] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
// 162 is the sum of the AC count tables below, so construire_codes stays inside these arrays.
static_assert(sizeof valeurs_ac_luminance == 162 && sizeof valeurs_ac_chrominance == 162);

// In the order of the DHT segments: DC 0, AC 0, DC 1, AC 1.
constexpr TableHuffman dc_luminance{
    0x00, {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, valeurs_dc};
constexpr TableHuffman ac_luminance{
    0x10, {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}, valeurs_ac_luminance};
constexpr TableHuffman dc_chrominance{
    0x01, {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, valeurs_dc};
constexpr TableHuffman ac_chrominance{
    0x11, {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}, valeurs_ac_chrominance};

// Code and length for each symbol (Annex C).
struct Codes {
  // Indexed by symbol; a symbol absent from the table keeps length 0.
  std::array<uint16_t, 256> code{};
  std::array<uint8_t, 256> longueur{};
};

// Builds canonical codes: consecutive values within one length, then a shift left at each new
// length. For dc_luminance, value 0 gets 00, values 1 to 5 get 010 to 110, and value 6 gets 1110.
Codes construire_codes(const TableHuffman& t) {
  Codes c;
  uint16_t code = 0;
  size_t k = 0;
  for (int longueur = 1; longueur <= 16; ++longueur) {
    for (int i = 0; i < t.longueurs[static_cast<size_t>(longueur - 1)]; ++i, ++k, ++code) {
      c.code[t.valeurs[k]] = code;
      c.longueur[t.valeurs[k]] = static_cast<uint8_t>(longueur);
    }
    code = static_cast<uint16_t>(code << 1);
  }
  return c;
}

// Bits written from the most significant, 0x00 stuffed after every 0xFF.
class Bits {
 public:
  explicit Bits(std::string& sortie) : sortie_(sortie) {}

  void ecrire(uint32_t valeur, unsigned n) {
    // After the loop compte_ is under 8, so the 64-bit buffer holds the pending bits together with
    // the new ones.
    tampon_ = (tampon_ << n) | (valeur & ((1u << n) - 1));
    compte_ += n;
    while (compte_ >= 8) {
      compte_ -= 8;
      const auto octet = static_cast<char>((tampon_ >> compte_) & 0xFF);
      sortie_ += octet;
      // A 0x00 after each 0xFF byte keeps the entropy-coded data from being read as a marker.
      if (octet == '\xFF') sortie_ += '\0';
    }
  }

  // Fills the last byte with 1 bits.
  void terminer() {
    // For example, with 3 bits pending, 5 one bits complete the byte, and ecrire may then add a
    // stuffed zero.
    if (compte_ > 0) ecrire(0x7F, 8 - compte_);
  }

 private:
  std::string& sortie_;
  uint64_t tampon_ = 0;
  unsigned compte_ = 0;
};

void mot(std::string& s, unsigned v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v & 0xFF);
}

// The length field counts its own two bytes, so a 65-byte DQT payload is written as 67.
void marqueur(std::string& s, uint8_t code, size_t longueur_charge) {
  s += '\xFF';
  s += static_cast<char>(code);
  mot(s, static_cast<unsigned>(longueur_charge + 2));
}

void ecrire_entetes(std::string& s, uint32_t largeur, uint32_t hauteur) {
  s += "\xFF\xD8";
  marqueur(s, 0xE0, 14);
  s.append("JFIF\0\x01\x02\x00\x00\x01\x00\x01\x00\x00", 14);
  marqueur(s, 0xC0, 6 + 3 * 3);
  s += '\x08';
  mot(s, hauteur);
  mot(s, largeur);
  s += '\x03';
  s.append("\x01\x11\x00\x02\x11\x01\x03\x11\x01", 9);
  for (uint8_t numero = 0; numero < 2; ++numero) {
    // The payload is the table number followed by its 64 entries in zigzag order, read from the
    // natural-order tables.
    marqueur(s, 0xDB, 65);
    s += static_cast<char>(numero);
    for (const uint8_t i : zigzag) s += static_cast<char>(tables_quantification[numero][i]);
  }
  for (const TableHuffman* t : {&dc_luminance, &ac_luminance, &dc_chrominance, &ac_chrominance}) {
    marqueur(s, 0xC4, 1 + 16 + t->valeurs.size());
    s += static_cast<char>(t->classe_et_numero);
    for (const uint8_t n : t->longueurs) s += static_cast<char>(n);
    for (const uint8_t v : t->valeurs) s += static_cast<char>(v);
  }
  marqueur(s, 0xDA, 1 + 3 * 2 + 3);
  s.append("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10);
}

// The 8-point DCT of T.81, F(u,v) = 1/4 C(u) C(v) ΣΣ f(x,y) cos((2x+1)uπ/16) cos((2y+1)vπ/16),
// as two passes over an unscaled basis and one scale per coefficient. The
// cosines of u = 0 and u = 4 are ±1 times √2/2: kept as ±1, they make the four
// coefficients whose value is a multiple of 1/8 exact, so that their exact
// halves after quantisation are rounded away from zero and not by chance.
struct Base {
  float m[8][8];
  float echelle[64];
  Base() {
    const auto rationnelle = [](int u) { return u == 0 || u == 4; };
    for (int u = 0; u < 8; ++u)
      for (int x = 0; x < 8; ++x) {
        const double c = std::cos((2 * x + 1) * u * std::numbers::pi / 16);
        m[u][x] = static_cast<float>(rationnelle(u) ? std::round(c * std::numbers::sqrt2) : c);
      }
    // √2/4 for the rows kept as ±1, 1/2 for the others; two of √2/4 make 1/8 exactly.
    for (int v = 0; v < 8; ++v)
      for (int u = 0; u < 8; ++u) {
        const int n = rationnelle(u) + rationnelle(v);
        echelle[v * 8 + u] = static_cast<float>(n == 2   ? 0.125
                                                : n == 1 ? std::numbers::sqrt2 / 8
                                                         : 0.25);
      }
  }
};

// The first pass transforms each row along x into t, the second transforms each column of t along
// y, and each output is scaled on the way out. sortie is indexed v * 8 + u. A flat block of 10
// gives only a DC term: 640 times 1/8 = 80, exactly.
void dct(const Base& b, const float (&bloc)[64], float (&sortie)[64]) {
  float t[64];
  for (int y = 0; y < 8; ++y)
    for (int u = 0; u < 8; ++u) {
      float s = 0;
      for (int x = 0; x < 8; ++x) s += b.m[u][x] * bloc[y * 8 + x];
      t[y * 8 + u] = s;
    }
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) {
      float s = 0;
      for (int y = 0; y < 8; ++y) s += b.m[v][y] * t[y * 8 + u];
      sortie[v * 8 + u] = s * b.echelle[v * 8 + u];
    }
}

// Number of bits of |v| (the magnitude category) and its bits as T.81 writes them.
unsigned categorie(int v) {
  // For example, 5 has 29 leading zeros, so its category is 3.
  return v == 0 ? 0 : 32 - static_cast<unsigned>(__builtin_clz(static_cast<unsigned>(std::abs(v))));
}
uint32_t bits_de(int v, unsigned n) {
  // A negative value is written as v + 2^n - 1, so -5 in category 3 gives 2, bits 010.
  return static_cast<uint32_t>(v < 0 ? v + (1 << n) - 1 : v);
}

struct Composante {
  const std::array<uint8_t, 64>& quantification;
  const Codes& dc;
  const Codes& ac;
  // The last DC coefficient of this component. It starts at 0 and is never reset, because no
  // restart markers are written.
  int predicteur = 0;
};

void coder_bloc(Bits& bits, const Base& base, const float (&bloc)[64], Composante& c) {
  float f[64];
  dct(base, bloc, f);
  int q[64];
  for (size_t i = 0; i < 64; ++i)
    q[i] = static_cast<int>(std::round(f[zigzag[i]] / c.quantification[zigzag[i]]));

  // The DC term goes out as its difference from the previous block's value: a category code, then
  // the category's bits.
  const int diff = q[0] - c.predicteur;
  c.predicteur = q[0];
  const unsigned n = categorie(diff);
  bits.ecrire(c.dc.code[n], c.dc.longueur[n]);
  if (n > 0) bits.ecrire(bits_de(diff, n), n);

  unsigned zeros = 0;
  for (size_t i = 1; i < 64; ++i) {
    if (q[i] == 0) {
      ++zeros;
      continue;
    }
    // A run of 16 or more zeros before a nonzero value goes out as ZRL symbols, each standing for
    // 16 zeros. For example, 17 zeros then a 3 give one ZRL and the symbol 0x12.
    for (; zeros >= 16; zeros -= 16) bits.ecrire(c.ac.code[0xF0], c.ac.longueur[0xF0]);
    const unsigned k = categorie(q[i]);
    const unsigned symbole = zeros << 4 | k;
    bits.ecrire(c.ac.code[symbole], c.ac.longueur[symbole]);
    bits.ecrire(bits_de(q[i], k), k);
    zeros = 0;
  }
  // Trailing zeros become a single end-of-block symbol, however many there are. A block whose last
  // coefficient is nonzero has none.
  if (zeros > 0) bits.ecrire(c.ac.code[0x00], c.ac.longueur[0x00]);
}

// The JFIF equations in 16-bit fixed point, level-shifted for the DCT.
void bloc_ycc(const Image& image, uint32_t bx, uint32_t by, float (&y)[64], float (&cb)[64],
              float (&cr)[64]) {
  for (uint32_t j = 0; j < 8; ++j) {
    // Past the right or bottom edge the last column or row is repeated.
    const uint8_t* ligne = image.ligne(std::min(by + j, image.hauteur - 1));
    for (uint32_t i = 0; i < 8; ++i) {
      const uint8_t* p = ligne + size_t{std::min(bx + i, image.largeur - 1)} * 3;
      const int32_t r = p[0], g = p[1], b = p[2];
      const size_t k = j * 8 + i;
      // The weights add up to 65535, and 32767 rounds the shift: white (255, 255, 255) gives 255,
      // then 127 after the level shift.
      y[k] = static_cast<float>(((19595 * r + 38469 * g + 7471 * b + 32767) >> 16) - 128);
      // The chroma weights add up to zero, and 8421375 is 128 * 65536 plus 32767. A grey pixel
      // therefore gives 0 after the shift, and the smallest possible sum is 65535, never negative.
      cb[k] = static_cast<float>(((-11059 * r - 21709 * g + 32768 * b + 8421375) >> 16) - 128);
      cr[k] = static_cast<float>(((32768 * r - 27439 * g - 5329 * b + 8421375) >> 16) - 128);
    }
  }
}

}  // namespace

// Defined here and read by ecrire_entetes and encoder_jpeg: luminance first, then chrominance,
// both in natural order.
const std::array<std::array<uint8_t, 64>, 2> tables_quantification = {pour_qualite(luminance_k1),
                                                                      pour_qualite(chrominance_k2)};

std::optional<std::string> encoder_jpeg(const Image& image) {
  // The frame header stores width and height in 16 bits, which sets the 1 to 65535 range. Only
  // images with three channels are accepted.
  if (image.canaux != 3 || image.largeur < 1 || image.largeur > 65535 || image.hauteur < 1 ||
      image.hauteur > 65535)
    return std::nullopt;
  // Function statics: the basis and the four code tables are built on the first call only.
  static const Base base;
  static const Codes codes[4] = {construire_codes(dc_luminance), construire_codes(ac_luminance),
                                 construire_codes(dc_chrominance),
                                 construire_codes(ac_chrominance)};
  std::string s;
  // An estimate of half a byte per pixel plus room for the headers; the string grows past it when
  // needed.
  s.reserve(1024 + size_t{image.largeur} * image.hauteur / 2);
  ecrire_entetes(s, image.largeur, image.hauteur);
  Bits bits(s);
  Composante y{tables_quantification[0], codes[0], codes[1]};
  Composante cb{tables_quantification[1], codes[2], codes[3]};
  Composante cr{tables_quantification[1], codes[2], codes[3]};
  float by[64], bcb[64], bcr[64];
  // Each 8x8 area yields one block of each component in the order Y, Cb, Cr, so the chroma is not
  // subsampled.
  for (uint32_t ly = 0; ly < image.hauteur; ly += 8)
    for (uint32_t lx = 0; lx < image.largeur; lx += 8) {
      bloc_ycc(image, lx, ly, by, bcb, bcr);
      coder_bloc(bits, base, by, y);
      coder_bloc(bits, base, bcb, cb);
      coder_bloc(bits, base, bcr, cr);
    }
  bits.terminer();
  s += "\xFF\xD9";
  return s;
}
