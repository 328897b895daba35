// Decoding of the six formats, the size rule, resampling and the JPEG encoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>  // jpeglib.h needs size_t and FILE first
#include <cstring>
#include <numbers>
#include <span>
#include <string>

#include <jpeglib.h>

#include "decodage.hpp"
#include "encodeur_jpeg.hpp"
#include "exif.hpp"
#include "image_reduite.hpp"
#include "redimensionnement.hpp"
#include "soutien.hpp"

namespace {

std::span<const uint8_t> octets(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

Pixels en_pixels(const Image& image) {
  Pixels p{image.largeur, image.hauteur, image.canaux, {}};
  p.p.assign(image.pixels.get(), image.pixels.get() + image.octets_par_ligne() * image.hauteur);
  return p;
}

Image depuis(const Pixels& p) {
  auto image = allouer_image(p.largeur, p.hauteur, p.canaux, SIZE_MAX);
  std::memcpy(image->pixels.get(), p.p.data(), p.p.size());
  return std::move(*image);
}

// The segments of a JPEG up to SOS: marker and payload.
std::vector<std::pair<uint8_t, std::string>> segments(const std::string& jpeg) {
  std::vector<std::pair<uint8_t, std::string>> s;
  size_t i = 2;
  while (i + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[i]) == 0xFF) {
    const auto marqueur = static_cast<uint8_t>(jpeg[i + 1]);
    const size_t longueur =
        static_cast<uint8_t>(jpeg[i + 2]) << 8 | static_cast<uint8_t>(jpeg[i + 3]);
    s.emplace_back(marqueur, jpeg.substr(i + 4, longueur - 2));
    i += 2 + longueur;
    if (marqueur == 0xDA) break;
  }
  return s;
}

// The JFIF equations in 16-bit fixed point, level-shifted: component c of an RGB pixel.
int echantillon(const uint8_t* p, size_t c) {
  const int r = p[0], g = p[1], b = p[2];
  const int v = c == 0   ? (19595 * r + 38469 * g + 7471 * b + 32767) >> 16
                : c == 1 ? (-11059 * r - 21709 * g + 32768 * b + 8421375) >> 16
                         : (32768 * r - 27439 * g - 5329 * b + 8421375) >> 16;
  return v - 128;
}

double cosinus(int u, int x) {
  return std::cos((2 * x + 1) * u * std::numbers::pi / 16);
}

// Coefficient k (natural order) of a block, quantised by q and rounded halves
// away from zero. Those whose u and v are 0 or 4 are multiples of 1/8, computed
// exactly, and their exact halves are common; the others are irrational, and
// nothing is expected of one within a hair of a half, where only the
// arithmetic of the DCT decides.
std::optional<long> coefficient(const int (&f)[8][8], int k, int q) {
  const int u = k % 8, v = k / 8;
  const auto rationnel = [](int w) { return w == 0 || w == 4; };
  if (rationnel(u) && rationnel(v)) {
    const auto signe = [](int w, int x) { return w == 0 || cosinus(w, x) > 0 ? 1 : -1; };
    long huitiemes = 0;  // 8 F(u,v)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) huitiemes += f[y][x] * signe(u, x) * signe(v, y);
    const long m = (std::abs(huitiemes) + 4 * q) / (8 * q);
    return huitiemes < 0 ? -m : m;
  }
  double s = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) s += f[y][x] * cosinus(u, x) * cosinus(v, y);
  s *= (u == 0 ? std::numbers::sqrt2 / 2 : 1) * (v == 0 ? std::numbers::sqrt2 / 2 : 1) / 4;
  const double r = s / q;
  if (std::abs(std::abs(r - std::trunc(r)) - 0.5) < 1e-4) return std::nullopt;
  return std::lround(r);
}

}  // namespace

TEST(Formats, ReconnusParLeursPremiersOctets) {
  const std::pair<std::string, std::optional<Format>> cas[] = {
      {std::string("\x89PNG\r\n\x1A\n", 8), Format::Png},
      {"\xFF\xD8\xFF\xE0", Format::Jpeg},
      {"GIF87a", Format::Gif},
      {"GIF89a", Format::Gif},
      {"RIFF\x10\x20\x30\x40WEBPVP8 ", Format::Webp},
      {std::string("II\x2A\x00", 4), Format::Tiff},
      {std::string("MM\x00\x2A", 4), Format::Tiff},
      {"BM", Format::Bmp},
      {std::string("\x89PNG\r\n\x1A", 7), std::nullopt},  // cut short
      {"GIF88a", std::nullopt},
      {"RIFF\x10\x20\x30\x40WAVE", std::nullopt},
      {std::string("\x00\x00\x01\x00\x01\x00", 6), std::nullopt},  // ICO
      {"P6\n2 2\n255\n", std::nullopt},                            // PNM
      {"", std::nullopt},
  };
  for (const auto& [debut, format] : cas)
    EXPECT_EQ(reconnaitre_format(octets(debut)), format) << debut;
}

TEST(Decodage, LesSixFormats) {
  const Pixels rvb = image_douce(37, 23);
  const Pixels rvba = image_douce(37, 23, 4);
  struct Cas {
    const char* nom;
    std::string fichier;
    unsigned canaux;
    double psnr_min;  // exact formats: identical pixels
  };
  const Cas cas[] = {
      {"PNG", en_png(rvb), 3, 99},
      {"PNG entrelacé", en_png(rvb, true), 3, 99},
      {"PNG gris", en_png(image_douce(37, 23, 1)), 1, 99},
      {"JPEG", en_jpeg(rvb), 3, 35},
      {"JPEG gris", en_jpeg(image_douce(37, 23, 1)), 1, 35},
      {"GIF", en_gif(rvb), 3, 20},
      {"GIF entrelacé", en_gif(rvb, true), 3, 20},
      {"WebP", en_webp(rvb), 3, 99},
      {"TIFF", en_tiff(rvb), 3, 99},
      {"BMP", en_bmp(rvb), 3, 99},
  };
  for (const auto& c : cas) {
    const auto image = decoder_image(octets(c.fichier), memoire_decodage_max);
    ASSERT_TRUE(image) << c.nom;
    EXPECT_EQ(image->largeur, 37u) << c.nom;
    EXPECT_EQ(image->hauteur, 23u) << c.nom;
    ASSERT_EQ(image->canaux, c.canaux) << c.nom;
    const Pixels reference = c.canaux == 1 ? image_douce(37, 23, 1) : rvb;
    EXPECT_GE(psnr(en_pixels(*image), reference), c.psnr_min) << c.nom;
  }
  // Interlaced GIF rows land where non-interlaced ones do.
  const auto simple = decoder_image(octets(en_gif(rvb)), memoire_decodage_max);
  const auto entrelace = decoder_image(octets(en_gif(rvb, true)), memoire_decodage_max);
  EXPECT_EQ(en_pixels(*simple).p, en_pixels(*entrelace).p);
  (void)rvba;
}

TEST(Decodage, AlphaPremultiplieEtPoseSurBlanc) {
  // Half-transparent red, from every format that carries alpha.
  const Pixels rouge = image_unie(9, 9, 4, {255, 0, 0, 128});
  for (const auto& fichier : {en_png(rouge), en_webp(rouge), en_tiff(rouge)}) {
    auto image = decoder_image(octets(fichier), memoire_decodage_max);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->canaux, 4u);
    const uint8_t* p = image->pixels.get();
    EXPECT_NEAR(p[0], 128, 1);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[3], 128);
    const auto rvb = en_rvb(std::move(*image));
    ASSERT_EQ(rvb->canaux, 3u);
    EXPECT_NEAR(rvb->pixels[0], 255, 1);
    EXPECT_NEAR(rvb->pixels[1], 127, 1);
  }
  // A GIF's transparent index (0 is black in the cube) shows white.
  const auto gif =
      decoder_image(octets(en_gif(image_unie(4, 4, 3, {0, 0, 0}), false, 0)), memoire_decodage_max);
  ASSERT_TRUE(gif);
  ASSERT_EQ(gif->canaux, 4u);
  EXPECT_EQ(en_rvb(Image(depuis(en_pixels(*gif))))->pixels[0], 255);
}

TEST(Decodage, PremiereImageDUneAnimation) {
  const Pixels rouge = image_unie(30, 20, 4, {255, 0, 0, 255});
  const Pixels bleu = image_unie(30, 20, 4, {0, 0, 255, 255});
  const std::string webp = en_webp_anime({rouge, bleu, rouge});
  const auto image = decoder_image(octets(webp), memoire_decodage_max);
  ASSERT_TRUE(image);
  EXPECT_EQ(en_pixels(*image).p, rouge.p);
  // The decoder's two canvases of its own count in the limit, and what the
  // decoding of a frame takes at most (32-bit pixels, 17 rows, an alpha plane).
  const size_t juste = 3 * 30 * 20 * 4 + 4 * (30 * 20 + 17 * 30) + 30 * 20;
  EXPECT_TRUE(decoder_image(octets(webp), juste));
  EXPECT_FALSE(decoder_image(octets(webp), juste - 1));
}

TEST(Decodage, LimiteDeMemoireAvantAllocation) {
  const Pixels rvb = image_douce(200, 150);
  const size_t juste = 200 * 150 * 3;
  // libpng's own two rows count too, at the bytes a pixel of the format.
  const size_t rangs = 200 * 3 + 200 * 3 + 64;
  EXPECT_TRUE(decoder_image(octets(en_png(rvb)), juste + rangs));
  EXPECT_FALSE(decoder_image(octets(en_png(rvb)), juste + rangs - 1));
  for (const auto& fichier : {en_jpeg(rvb), en_gif(rvb), en_bmp(rvb)}) {
    EXPECT_TRUE(decoder_image(octets(fichier), juste));
    EXPECT_FALSE(decoder_image(octets(fichier), juste - 1));
  }
  // A lossless WebP is decoded whole into libwebp's 32-bit pixels first.
  const size_t webp = juste + 4 * (200 * 150 + 17 * 200);
  EXPECT_TRUE(decoder_image(octets(en_webp(rvb)), webp));
  EXPECT_FALSE(decoder_image(octets(en_webp(rvb)), webp - 1));
  // TIFF decodes through RGBA, four bytes a pixel, and a strip of 16 rows at a time.
  const size_t tiff = 200 * 150 * 4 + 200 * 3 * 16;
  EXPECT_TRUE(decoder_image(octets(en_tiff(rvb)), tiff));
  EXPECT_FALSE(decoder_image(octets(en_tiff(rvb)), tiff - 1));
}

TEST(Decodage, FichiersAbimes) {
  const Pixels rvb = image_douce(40, 30);
  for (const auto& fichier :
       {en_png(rvb), en_jpeg(rvb), en_gif(rvb), en_webp(rvb), en_tiff(rvb), en_bmp(rvb)}) {
    const auto format = reconnaitre_format(octets(fichier));
    // The header alone, then the file cut in the middle of its pixels.
    EXPECT_FALSE(decoder_image(octets(fichier.substr(0, 20)), memoire_decodage_max))
        << static_cast<int>(*format);
    EXPECT_FALSE(decoder_image(octets(fichier.substr(0, fichier.size() / 2)), memoire_decodage_max))
        << static_cast<int>(*format);
  }
}

TEST(Reduction, TailleDansLaBoite) {
  const std::pair<Taille, Taille> cas[] = {
      {{3000, 2000}, {1568, 1045}}, {{1569, 1568}, {1568, 1567}}, {{20000, 1}, {1568, 1}},
      {{1, 20000}, {1, 1568}},      {{1568, 1568}, {1568, 1568}}, {{1569, 10}, {1568, 10}},
      {{100, 50}, {100, 50}},       {{6000, 4000}, {1568, 1045}},
  };
  for (const auto& [avant, apres] : cas)
    EXPECT_EQ(taille_reduite(avant), apres) << avant.largeur << "×" << avant.hauteur;
}

TEST(Reduction, LanczosGardeUnAplatEtSuitUnDegrade) {
  for (const unsigned canaux : {1u, 2u, 3u, 4u}) {
    const Image aplat = depuis(image_unie(301, 97, canaux, {200, 30, 90, 255}));
    const auto r = redimensionner(aplat, {64, 21});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->canaux, canaux);
    EXPECT_EQ(en_pixels(*r).p, image_unie(64, 21, canaux, {200, 30, 90, 255}).p);
  }
  // A line of a million pixels: weights computed position by position.
  const auto ligne = redimensionner(depuis(image_unie(1'000'000, 1, 1, {77})), {1568, 1});
  ASSERT_TRUE(ligne);
  EXPECT_EQ(en_pixels(*ligne).p, std::vector<uint8_t>(1568, 77));
  // A reduced smooth image stays close to the same image drawn at that size.
  const auto r = redimensionner(depuis(image_douce(800, 600)), {200, 150});
  ASSERT_TRUE(r);
  EXPECT_GE(psnr(en_pixels(*r), image_douce(200, 150)), 30);
}

TEST(EncodeurJpeg, SegmentsEnOrdreEtEnTetes) {
  const auto jpeg = encoder_jpeg(depuis(image_douce(70, 45)));
  ASSERT_TRUE(jpeg);
  ASSERT_EQ(jpeg->substr(0, 4), "\xFF\xD8\xFF\xE0");
  EXPECT_EQ(jpeg->substr(jpeg->size() - 2), "\xFF\xD9");
  const auto s = segments(*jpeg);
  std::vector<uint8_t> marqueurs;
  for (const auto& [m, charge] : s) marqueurs.push_back(m);
  EXPECT_EQ(marqueurs,
            (std::vector<uint8_t>{0xE0, 0xC0, 0xDB, 0xDB, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));
  EXPECT_EQ(s[0].second, std::string("JFIF\0\x01\x02\x00\x00\x01\x00\x01\x00\x00", 14));
  // Precision 8, height 45, width 70, Y/Cb/Cr at 1×1 on tables 0, 1, 1.
  EXPECT_EQ(s[1].second,
            std::string("\x08\x00\x2D\x00\x46\x03\x01\x11\x00\x02\x11\x01\x03\x11\x01", 15));
  EXPECT_EQ(s[2].second[0], 0);
  EXPECT_EQ(s[3].second[0], 1);
  const std::string classes = {s[4].second[0], s[5].second[0], s[6].second[0], s[7].second[0]};
  EXPECT_EQ(classes, std::string("\x00\x10\x01\x11", 4));
  EXPECT_EQ(s[8].second, std::string("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10));
}

TEST(EncodeurJpeg, LuParLibjpegProcheDeLaSource) {
  // Sizes that are not multiples of 8 exercise the repeated edge.
  for (const auto& [l, h] : {std::pair{256u, 192u}, {37u, 21u}, {1u, 1u}, {9u, 300u}}) {
    const Pixels source = image_douce(l, h);
    const auto jpeg = encoder_jpeg(depuis(source));
    ASSERT_TRUE(jpeg);
    const auto lu = lire_jpeg(*jpeg);
    ASSERT_TRUE(lu) << l << "×" << h;
    EXPECT_EQ(lu->image.largeur, l);
    EXPECT_EQ(lu->image.hauteur, h);
    if (l * h > 64) {
      EXPECT_GE(psnr(lu->image, source), 30) << l << "×" << h;
    }
  }
}

TEST(EncodeurJpeg, CoefficientsExactsBlocParBloc) {
  // Noise, at sizes whose last blocks pass the edges: each coefficient that
  // libjpeg-turbo reads back from the entropy-coded data must be the one that
  // the JFIF equations, the repeated edge, the DCT, the quantisation and
  // rounding halves away from zero give.
  for (const auto& [l, h] : {std::pair{37u, 21u}, {64u, 64u}, {9u, 300u}}) {
    Pixels bruit{l, h, 3, std::vector<uint8_t>(size_t{l} * h * 3)};
    uint32_t graine = l * 7919 + h;
    for (auto& v : bruit.p) v = static_cast<uint8_t>((graine = graine * 1103515245 + 12345) >> 24);
    const auto lus = coefficients_jpeg(*encoder_jpeg(depuis(bruit)));
    ASSERT_TRUE(lus) << l << "×" << h;
    ASSERT_EQ(lus->size(), 3u);
    int fautes = 0;
    for (size_t c = 0; c < 3; ++c) {
      size_t n = 0;
      for (uint32_t by = 0; by < h; by += 8)
        for (uint32_t bx = 0; bx < l; bx += 8, n += 64) {
          int f[8][8];
          for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
              f[y][x] = echantillon(bruit.a(std::min(bx + x, l - 1), std::min(by + y, h - 1)), c);
          for (int k = 0; k < 64; ++k) {
            const auto attendu = coefficient(f, k, tables_quantification[c == 0 ? 0 : 1][k]);
            if (attendu && (*lus)[c][n + k] != *attendu && ++fautes <= 5)
              ADD_FAILURE() << l << "×" << h << " composante " << c << " bloc " << n / 64
                            << " coefficient " << k << " : " << (*lus)[c][n + k] << " au lieu de "
                            << *attendu;
          }
        }
    }
    EXPECT_EQ(fautes, 0) << l << "×" << h;
  }
}

TEST(EncodeurJpeg, TablesDeQualite80EnZigzag) {
  const auto lu = lire_jpeg(*encoder_jpeg(depuis(image_douce(16, 16))));
  ASSERT_TRUE(lu);
  ASSERT_EQ(lu->tables.size(), 2u);
  // libjpeg keeps them in natural order: so the file held them in zigzag order.
  EXPECT_EQ(lu->tables[0][0], 6);    // 16
  EXPECT_EQ(lu->tables[0][1], 4);    // 11
  EXPECT_EQ(lu->tables[0][8], 5);    // 12
  EXPECT_EQ(lu->tables[0][63], 40);  // 99
  EXPECT_EQ(lu->tables[0][53], 48);  // 121
  EXPECT_EQ(lu->tables[1][0], 7);    // 17
  EXPECT_EQ(lu->tables[1][3], 19);   // 47
  EXPECT_EQ(lu->tables[1][24], 19);  // 47
  EXPECT_EQ(lu->tables[1][63], 40);  // 99
  for (size_t t = 0; t < 2; ++t)
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(lu->tables[t][i], tables_quantification[t][i]);
}

TEST(EncodeurJpeg, BourrageDesOctetsFF) {
  // White noise makes long codes and many 0xFF bytes in the entropy-coded data.
  Pixels bruit{64, 64, 3, std::vector<uint8_t>(64 * 64 * 3)};
  uint32_t x = 12345;
  for (auto& v : bruit.p) v = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
  const auto jpeg = encoder_jpeg(depuis(bruit));
  ASSERT_TRUE(jpeg);
  const size_t debut = jpeg->find("\xFF\xDA") + 2 + 12;
  for (size_t i = debut; i + 2 < jpeg->size(); ++i)
    if (static_cast<uint8_t>((*jpeg)[i]) == 0xFF) {
      EXPECT_EQ((*jpeg)[i + 1], '\0') << i;
    }
  const auto lu = lire_jpeg(*jpeg);
  ASSERT_TRUE(lu);
  EXPECT_GE(psnr(lu->image, bruit), 15);
}

TEST(EncodeurJpeg, RefuseCeQuiNeTientPas) {
  EXPECT_FALSE(encoder_jpeg(depuis(image_douce(4, 4, 4))));
  auto large = allouer_image(65536, 1, 3, SIZE_MAX);
  std::memset(large->pixels.get(), 0, 65536 * 3);
  EXPECT_FALSE(encoder_jpeg(*large));
}

namespace {

// A TIFF of `image` whose last strip is said to start at `position`.
std::string derniere_bande_a(std::string tiff, uint32_t position) {
  const auto lire = [&](size_t i, int n) {
    uint32_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(tiff[i + k]);
    return v;
  };
  const uint32_t repertoire = lire(4, 4);
  for (uint32_t i = 0; i < lire(repertoire, 2); ++i) {
    const size_t entree = repertoire + 2 + 12 * i;
    if (lire(entree, 2) != 273) continue;  // StripOffsets, as LONGs
    const uint32_t nombre = lire(entree + 4, 4);
    const size_t champ = nombre == 1 ? entree + 8 : lire(entree + 8, 4) + 4 * (nombre - 1);
    for (int k = 0; k < 4; ++k) tiff[champ + k] = static_cast<char>(position >> (8 * k));
  }
  return tiff;
}

}  // namespace

TEST(Decodage, TiffDontLaDerniereBandeEstAuDelaDeLaFin) {
  // A read there must look to libtiff as it would on a file: nothing, no error.
  const Pixels rvb = image_douce(40, 40);
  for (const uint16_t compression : {5, 8, 32773}) {  // LZW, Deflate, PackBits
    const std::string tiff = en_tiff(rvb, compression);
    ASSERT_TRUE(decoder_image(octets(tiff), memoire_decodage_max)) << compression;
    for (const uint32_t position :
         {static_cast<uint32_t>(tiff.size()), static_cast<uint32_t>(tiff.size() + 1000),
          uint32_t{0xFFFFFFF0}})
      EXPECT_FALSE(decoder_image(octets(derniere_bande_a(tiff, position)), memoire_decodage_max))
          << compression << " " << position;
  }
}

TEST(Decodage, BmpDeHautEnBas) {
  // A negative height stores the rows from the top: the same pixels.
  const Pixels rvb = image_douce(37, 23);
  const auto image = decoder_image(octets(en_bmp(rvb, true)), memoire_decodage_max);
  ASSERT_TRUE(image);
  EXPECT_EQ(en_pixels(*image).p, rvb.p);
}

TEST(Decodage, PngCompteLesOctetsDeSonFormat) {
  // libpng's two rows take the bytes a pixel of the stored and of the asked
  // format, not 8 whatever the format: 1 for 8-bit grey.
  const std::string gris = en_png(image_douce(200, 150, 1));
  const size_t juste = 200 * 150 + 200 + 200 + 64;
  EXPECT_TRUE(decoder_image(octets(gris), juste));
  EXPECT_FALSE(decoder_image(octets(gris), juste - 1));
}

TEST(Decodage, PngTransparenceParTrns) {
  // The samples per pixel are told from the header before libpng is asked:
  // a tRNS chunk (the one chunk read beside eXIf) adds alpha, to grey as to a
  // palette. Two pixels each, the first transparent.
  const std::string trns_gris = bloc_png("tRNS", std::string("\0\0", 2));
  const std::string palette =
      bloc_png("PLTE", std::string("\0\0\0\xFF\0\0", 6)) + bloc_png("tRNS", std::string("\0", 1));
  const struct {
    const char* nom;
    std::string png;
    std::vector<uint8_t> pixels;
  } cas[] = {
      {"gris", png_de_plages(2, 1, 0, {{0, 2}, {200, 1}}, trns_gris), {0, 0, 200, 255}},
      {"palette", png_de_plages(2, 1, 3, {{0, 2}, {1, 1}}, palette), {0, 0, 0, 0, 255, 0, 0, 255}},
  };
  for (const auto& c : cas) {
    const auto image = decoder_image(octets(c.png), memoire_decodage_max);
    ASSERT_TRUE(image) << c.nom;
    EXPECT_EQ(en_pixels(*image).p, c.pixels) << c.nom;
  }
}

TEST(Decodage, JpegProgressifAuPlusCentBalayages) {
  // The DC scan and 99 repeated AC scans: 100 in all, then 101.
  const auto cent = decoder_image(octets(jpeg_a_balayages(64, 48, 99)), memoire_decodage_max);
  ASSERT_TRUE(cent);
  EXPECT_EQ(cent->pixels[0], 128);
  EXPECT_FALSE(decoder_image(octets(jpeg_a_balayages(64, 48, 100)), memoire_decodage_max));
}

TEST(Decodage, JpegAbimeMemeTermineParEoi) {
  const Pixels rvb = image_douce(96, 64);
  const auto intervalles = [](jpeg_compress_struct& c) { c.restart_in_rows = 1; };
  // Sound files as common encoders write them all decode.
  const std::pair<const char*, std::string> sains[] = {
      {"séquentiel", en_jpeg(rvb)},
      {"progressif",
       en_jpeg(rvb, 90, [](jpeg_compress_struct& c) { jpeg_simple_progression(&c); })},
      {"tables optimisées",
       en_jpeg(rvb, 90, [](jpeg_compress_struct& c) { c.optimize_coding = TRUE; })},
      {"arithmétique", en_jpeg(rvb, 90, [](jpeg_compress_struct& c) { c.arith_code = TRUE; })},
      {"intervalles de reprise", en_jpeg(rvb, 90, intervalles)},
      {"gris", en_jpeg(image_douce(96, 64, 1))},
      {"octets de trop avant EOI",
       en_jpeg(rvb).insert(en_jpeg(rvb).size() - 2, std::string(16, '\x5A'))},
  };
  for (const auto& [nom, jpeg] : sains)
    EXPECT_TRUE(decoder_image(octets(jpeg), memoire_decodage_max)) << nom;

  // Damaged ones do not, though libjpeg would fill them in and go on.
  const std::string jpeg = en_jpeg(rvb);
  const size_t donnees = jpeg.find("\xFF\xDA") + 14;
  std::string brouille = jpeg;
  for (size_t i = donnees + 40; i < donnees + 80; ++i) brouille[i] = '\x5A';
  std::string reprise = en_jpeg(rvb, 90, intervalles);
  const size_t rst1 = reprise.find("\xFF\xD1", reprise.find("\xFF\xDA"));
  ASSERT_NE(rst1, std::string::npos);
  reprise[rst1 + 1] = '\xD2';  // RST2 where RST1 is due
  const std::pair<const char*, std::string> abimes[] = {
      {"coupé puis EOI", jpeg.substr(0, jpeg.size() / 2) + "\xFF\xD9"},
      {"données brouillées", brouille},
      {"marqueur de reprise hors de son rang", reprise},
      {"coupé sans EOI", jpeg.substr(0, jpeg.size() / 2)},
  };
  for (const auto& [nom, fichier] : abimes)
    EXPECT_FALSE(decoder_image(octets(fichier), memoire_decodage_max)) << nom;
}

TEST(Decodage, GifSeulesLesLignesALEcran) {
  // A frame of 40×30 on a screen of 40×6: its data cut after the rows that
  // land on the screen take nothing from it.
  const Pixels rvb = image_douce(40, 30);
  std::string gif = en_gif(rvb);
  gif[8] = 6;                                // the screen's height
  const size_t lzw = 13 + 3 * 256 + 10 + 1;  // header, palette, frame descriptor, code size
  const std::string coupe = gif.substr(0, lzw + (gif.size() - lzw) / 2);
  const auto image = decoder_image(octets(coupe), memoire_decodage_max);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->hauteur, 6u);
  const auto entier = decoder_image(octets(en_gif(rvb)), memoire_decodage_max);
  EXPECT_TRUE(
      std::equal(image->pixels.get(), image->pixels.get() + 40 * 6 * 3, entier->pixels.get()));
  // A frame far larger than its screen, interlaced or not, decodes at once.
  for (const bool entrelace : {false, true}) {
    const auto point =
        decoder_image(octets(gif_de_cadre(1, 1, 65535, 65535, entrelace)), memoire_decodage_max);
    ASSERT_TRUE(point) << entrelace;
    EXPECT_EQ(en_pixels(*point).p, std::vector<uint8_t>({255, 255, 255}));
  }
}

namespace {

enum Couleur { rouge, vert, bleu, blanc };
constexpr uint8_t teintes[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// Four flat quarters: red and green on top, blue and white below.
Pixels quartiers(uint32_t largeur, uint32_t hauteur) {
  Pixels p{largeur, hauteur, 3, std::vector<uint8_t>(size_t{largeur} * hauteur * 3)};
  for (uint32_t y = 0; y < hauteur; ++y)
    for (uint32_t x = 0; x < largeur; ++x)
      std::memcpy(p.a(x, y), teintes[(y >= hauteur / 2) * 2 + (x >= largeur / 2)], 3);
  return p;
}

// The quarter colour nearest to the pixel.
Couleur couleur(const Pixels& p, uint32_t x, uint32_t y) {
  int meilleure = 0, ecart_min = 1 << 30;
  for (int c = 0; c < 4; ++c) {
    int ecart = 0;
    for (int k = 0; k < 3; ++k) ecart += std::abs(p.a(x, y)[k] - teintes[c][k]);
    if (ecart < ecart_min) ecart_min = ecart, meilleure = c;
  }
  return static_cast<Couleur>(meilleure);
}

}  // namespace

TEST(Orientation, LesHuitSensExif) {
  // Stored 40×24; each orientation puts a known quarter in each top corner.
  struct Cas {
    uint16_t orientation;
    Couleur haut_gauche, haut_droite;
  };
  const Cas cas[] = {{1, rouge, vert}, {2, vert, rouge}, {3, blanc, bleu}, {4, bleu, blanc},
                     {5, rouge, bleu}, {6, bleu, rouge}, {7, blanc, vert}, {8, vert, blanc}};
  const Pixels image = quartiers(40, 24);
  const std::string jpeg = en_jpeg(image);
  for (const auto& c : cas) {
    // EXIF in either byte order, and TIFF's own tag, which libtiff applies in part.
    const std::string en_tete = "Exif" + std::string(2, '\0');
    const std::string fichiers[] = {
        avec_segments(jpeg, {{0xE1, en_tete + exif_orientation(c.orientation)}}),
        avec_segments(jpeg, {{0xE1, en_tete + exif_orientation(c.orientation, true)}}),
        en_tiff(image, 5, c.orientation),
    };
    for (const auto& fichier : fichiers) {
      const auto sortie = reduire_en_jpeg(fichier);
      ASSERT_TRUE(sortie) << c.orientation;
      const auto lu = lire_jpeg(*sortie);
      ASSERT_TRUE(lu);
      const bool couche = c.orientation >= 5;
      EXPECT_EQ(lu->image.largeur, couche ? 24u : 40u) << c.orientation;
      EXPECT_EQ(lu->image.hauteur, couche ? 40u : 24u) << c.orientation;
      EXPECT_EQ(couleur(lu->image, 2, 2), c.haut_gauche) << c.orientation;
      EXPECT_EQ(couleur(lu->image, lu->image.largeur - 3, 2), c.haut_droite) << c.orientation;
    }
  }
}

TEST(Orientation, SelonLeFormat) {
  // Orientation 6 (a quarter turn clockwise): blue comes to the top left.
  const Pixels image = quartiers(40, 24);
  const std::string exif = exif_orientation(6);
  const std::string en_tete = "Exif" + std::string(2, '\0');
  const std::pair<const char*, std::string> cas[] = {
      {"JPEG, le premier APP1 d'EXIF",
       avec_segments(en_jpeg(image), {{0xE1, "http://ns.adobe.com/xap/1.0/"},
                                      {0xE1, en_tete + exif},
                                      {0xE1, en_tete + exif_orientation(3)}})},
      {"PNG, bloc eXIf", en_png(image).insert(33, bloc_png("eXIf", exif))},
      {"WebP", en_webp_avec_exif(image, exif)},
      {"WebP, avec l'en-tête d'APP1", en_webp_avec_exif(image, en_tete + exif)},
  };
  for (const auto& [nom, fichier] : cas) {
    const auto sortie = reduire_en_jpeg(fichier);
    ASSERT_TRUE(sortie) << nom;
    const auto lu = lire_jpeg(*sortie);
    ASSERT_TRUE(lu) << nom;
    EXPECT_EQ(lu->image.largeur, 24u) << nom;
    EXPECT_EQ(couleur(lu->image, 2, 2), bleu) << nom;
    EXPECT_EQ(couleur(lu->image, 21, 2), rouge) << nom;
  }
}

TEST(Orientation, ExifLuSansDepasser) {
  const std::string bon = exif_orientation(6);
  const auto lire = [](const std::string& s) {
    return orientation_exif({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
  };
  EXPECT_EQ(lire(bon), 6);
  EXPECT_EQ(lire(exif_orientation(8, true)), 8);
  std::string type_long = bon, deux = bon, neuf = bon, loin = bon, nombreuses = bon;
  type_long[12] = 4;  // LONG rather than SHORT
  deux[14] = 2;       // two values
  neuf[18] = 9;       // no such orientation
  loin[4] = '\x7F';   // the directory past the end
  nombreuses[8] = 9;  // nine entries, one present
  const std::pair<const char*, std::string> mauvais[] = {
      {"vide", ""},
      {"coupé", bon.substr(0, 19)},
      {"ordre inconnu", "XX" + bon.substr(2)},
      {"pas 42", std::string("II\x2B\x00", 4) + bon.substr(4)},
      {"type", type_long},
      {"nombre", deux},
      {"valeur", neuf},
      {"répertoire", loin},
  };
  for (const auto& [nom, s] : mauvais) EXPECT_EQ(lire(s), 1) << nom;
  EXPECT_EQ(lire(nombreuses), 6);  // found before the entries run past the end
}

TEST(Reduction, LignesExtremesEnBoitesPuisLanczos) {
  // A ramp along a line of millions of pixels, either way: past 16 input
  // samples per output sample, boxes are averaged before the filter, and the
  // ramp comes out where the exact filter would put it.
  constexpr uint32_t n = 3'000'000;
  for (const bool colonne : {false, true}) {
    auto image = allouer_image(colonne ? 1 : n, colonne ? n : 1, 1, SIZE_MAX);
    for (uint32_t i = 0; i < n; ++i) image->pixels[i] = static_cast<uint8_t>(uint64_t{i} * 256 / n);
    const Taille taille = colonne ? Taille{1, 1568} : Taille{1568, 1};
    const auto r = redimensionner(*image, taille);
    ASSERT_TRUE(r) << colonne;
    ASSERT_EQ(r->largeur, taille.largeur);
    for (uint32_t i = 8; i < 1560; ++i)  // away from the ends, where the ramp folds back
      EXPECT_NEAR(r->pixels[i], (i + 0.5) * 256 / 1568 - 0.5, 1.0) << colonne << " " << i;
  }
}
