// pelkor-mcp pdf-texte and image-reduite as processes: statuses, outputs, and
// proof that the decoders run confined.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>  // jpeglib.h needs size_t and FILE first
#include <cstdlib>
#include <cstring>
#include <string>

#include <jpeglib.h>

#include "bornes.hpp"
#include "soutien.hpp"

namespace {

class Modes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without Landlock both modes refuse every document, which other tests check.
    if (!landlock_disponible()) GTEST_SKIP() << "ce noyau n'offre pas Landlock";
  }
};

// A PDF of exactly `taille` bytes showing "Bonjour".
std::string pdf_de_taille(size_t taille) {
  const std::vector<std::string> pages = {afficher("Bonjour")};
  size_t bourrage = 0;
  std::string s = pdf(pages);
  for (int essai = 0; essai < 4 && s.size() != taille; ++essai) {
    bourrage += taille - s.size();
    s = pdf(pages, bourrage);
  }
  return s;
}

constexpr size_t mio = size_t{1} << 20;

// A page of `mots` words, in rows of twelve and blocks of fifty rows drawn
// over one another.
std::string page_dense(int mots) {
  std::string flux;
  for (int i = 0; i < mots; ++i) {
    if (i % 600 == 0) flux += std::string(i > 0 ? " ET " : "") + "BT /F1 11 Tf 14 TL 20 760 Td";
    flux += " (mot" + std::to_string(i % 600) + " ) Tj";
    if (i % 12 == 11) flux += " T*";
  }
  return flux + " ET";
}

// The text that pdftotext gives of `pdf`, the reference of the PDF mode.
Issue pdftotext(const std::string& pdf) {
  return executer_copie("/usr/bin/pdftotext", {"-enc", "UTF-8", "-", "-"}, pdf);
}

uint32_t gros_boutiste(const std::string& s, size_t i) {
  return static_cast<uint8_t>(s[i]) << 8 | static_cast<uint8_t>(s[i + 1]);
}

// Width and height from the SOF0 segment.
std::pair<uint32_t, uint32_t> taille_jpeg(const std::string& jpeg) {
  const size_t sof = jpeg.find("\xFF\xC0");
  if (sof == std::string::npos) return {0, 0};
  return {gros_boutiste(jpeg, sof + 7), gros_boutiste(jpeg, sof + 5)};
}

}  // namespace

TEST_F(Modes, PdfTexteEcritLeTexteDesPages) {
  const std::string doc = pdf({afficher("Bonjour le coffre"), afficher("caf\351 cr\350me")});
  const Issue ex = executer({"pdf-texte"}, doc);
  EXPECT_EQ(ex.statut, 0);
  EXPECT_NE(ex.sortie.find("Bonjour le coffre"), std::string::npos) << ex.sortie;
  EXPECT_NE(ex.sortie.find("\f"), std::string::npos);
  EXPECT_NE(ex.sortie.find("café crème"), std::string::npos) << ex.sortie;
  EXPECT_EQ(ex.erreurs, "");
}

TEST_F(Modes, PdfTexteStatuts) {
  const std::string limite = pdf_de_taille(31'457'280);
  ASSERT_EQ(limite.size(), 31'457'280u);
  struct Cas {
    const char* nom;
    std::string entree;
    int statut;
  };
  const Cas cas[] = {
      {"vide", "", 2},
      {"pas un PDF", "Ceci n'est pas un PDF.\n", 2},
      {"abîmé", "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 9 0 R>>\n%%EOF\n", 2},
      {"sans texte", pdf({"0 0 m 100 100 l S"}), 3},
      {"que des blancs", pdf({afficher("   "), ""}), 3},
      {"30 Mio tout juste", limite, 0},
      {"un octet de trop", limite + "\n", 2},
  };
  for (const auto& c : cas) {
    const Issue ex = executer({"pdf-texte"}, c.entree);
    EXPECT_EQ(ex.statut, c.statut) << c.nom;
    if (c.statut != 0) {
      EXPECT_EQ(ex.sortie, "") << c.nom;
    }
    EXPECT_EQ(ex.erreurs, "") << c.nom;
  }
}

TEST_F(Modes, ImageReduiteEcritUnJfifReduit) {
  struct Cas {
    const char* nom;
    std::string image;
    std::pair<uint32_t, uint32_t> taille;
  };
  const Cas cas[] = {
      {"PNG 3000×2000", en_png(image_douce(3000, 2000)), {1568, 1045}},
      {"PNG 1569×1568 avec alpha", en_png(image_douce(1569, 1568, 4)), {1568, 1567}},
      {"JPEG 20000×1", en_jpeg(image_douce(20000, 1)), {1568, 1}},
      {"GIF 1568×1568", en_gif(image_douce(1568, 1568)), {1568, 1568}},
      {"BMP 40×30", en_bmp(image_douce(40, 30)), {40, 30}},
  };
  for (const auto& c : cas) {
    const Issue ex = executer({"image-reduite"}, c.image);
    ASSERT_EQ(ex.statut, 0) << c.nom;
    EXPECT_EQ(ex.erreurs, "") << c.nom;
    EXPECT_EQ(ex.sortie.substr(0, 11), std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11))
        << c.nom;
    EXPECT_EQ(ex.sortie.substr(11, 2), "\x01\x02") << c.nom;
    EXPECT_EQ(taille_jpeg(ex.sortie), c.taille) << c.nom;
    const auto lu = lire_jpeg(ex.sortie);
    ASSERT_TRUE(lu) << c.nom;
    EXPECT_EQ(lu->image.canaux, 3u);
  }
}

TEST_F(Modes, ImageReduiteStatuts) {
  const std::string png = en_png(image_douce(64, 48));
  struct Cas {
    const char* nom;
    std::string entree;
    int statut;
  };
  const Cas cas[] = {
      {"vide", "", 1},
      {"ICO", std::string("\x00\x00\x01\x00\x01\x00\x10\x10", 8) + std::string(300, '\0'), 1},
      {"PNM", "P6\n2 2\n255\n" + std::string(12, '\x80'), 1},
      {"octets au hasard", std::string(4096, '\x5A'), 1},
      {"PNG coupé", png.substr(0, png.size() / 2), 1},
      {"en-tête PNG seul", png.substr(0, 33), 1},
  };
  for (const auto& c : cas) {
    const Issue ex = executer({"image-reduite"}, c.entree);
    EXPECT_EQ(ex.statut, c.statut) << c.nom;
    EXPECT_EQ(ex.sortie, "") << c.nom;
    EXPECT_EQ(ex.erreurs, "") << c.nom;
  }
}

TEST_F(Modes, ImageReduiteNeLitQueLes256PremiersMio) {
  // A PNG followed by more bytes than the limit, through a pipe: the tail is
  // never read and the image is decoded.
  std::string entree = en_png(image_douce(32, 32));
  entree.resize(268'435'456 + (1 << 20), '\0');
  const Issue ex = executer({"image-reduite"}, entree);
  EXPECT_EQ(ex.statut, 0);
  EXPECT_EQ(taille_jpeg(ex.sortie), std::make_pair(32u, 32u));
}

TEST_F(Modes, LesDecodeursTournentConfines) {
  // The spy library opens this file and makes a socket from inside each decoder.
  char chemin[] = "/tmp/pelkor-espion-XXXXXX";
  const int fd = ::mkstemp(chemin);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const std::map<std::string, std::optional<std::string>> env = {{"LD_PRELOAD", PELKOR_ESPION},
                                                                 {"PELKOR_ESPION_FICHIER", chemin}};
  const std::string confine = "open=EACCES socket=EPERM\n";

  for (const auto& [mode, fichier, ligne] :
       {std::tuple{"image-reduite", en_png(image_douce(50, 40)), "espion png " + confine},
        std::tuple{"image-reduite", en_jpeg(image_douce(50, 40)), "espion jpeg " + confine}}) {
    const Issue ex = executer({mode}, fichier, env);
    EXPECT_EQ(ex.statut, 0);
    EXPECT_EQ(ex.erreurs, ligne);
  }
  // The PDF library is loaded once before confinement, where the same probe
  // succeeds, then for the document, confined.
  const Issue ex = executer({"pdf-texte"}, pdf({afficher("Espion")}), env);
  EXPECT_EQ(ex.statut, 0);
  EXPECT_EQ(ex.erreurs, "espion pdf open=permis socket=permis\nespion pdf " + confine);
  EXPECT_NE(ex.sortie.find("Espion"), std::string::npos);
  ::unlink(chemin);
}

TEST(ModesSansLandlock, RefusentToutDocument) {
  if (landlock_disponible()) GTEST_SKIP() << "ce noyau offre Landlock";
  EXPECT_EQ(executer({"pdf-texte"}, pdf({afficher("Bonjour")})).statut, 2);
  EXPECT_EQ(executer({"image-reduite"}, en_png(image_douce(8, 8))).statut, 1);
}

TEST_F(Modes, ImagesValidesQuiEtaientRefusees) {
  // Rows stored top-down, as screenshots and clipboards write BMP files.
  const Pixels douce = image_douce(40, 30);
  const Issue bmp = executer({"image-reduite"}, en_bmp(douce, true));
  ASSERT_EQ(bmp.statut, 0);
  const auto lu = lire_jpeg(bmp.sortie);
  ASSERT_TRUE(lu);
  EXPECT_GE(psnr(lu->image, douce), 30);

  // 200 MB of grey pixels, in four bands of grey across 25 000 000 columns.
  constexpr uint64_t largeur = 25'000'000;
  Plages rangs;
  for (int y = 0; y < 8; ++y) {
    rangs.push_back({0, 1});  // filter byte
    for (uint8_t bande = 0; bande < 4; ++bande)
      rangs.push_back({uint8_t(40 + 60 * bande), largeur / 4});
  }
  const Issue png = executer({"image-reduite"}, png_de_plages(largeur, 8, 0, rangs));
  ASSERT_EQ(png.statut, 0);
  EXPECT_EQ(taille_jpeg(png.sortie), std::make_pair(1568u, 1u));
  const auto bandes = lire_jpeg(png.sortie);
  ASSERT_TRUE(bandes);
  for (uint32_t bande = 0; bande < 4; ++bande)
    EXPECT_NEAR(bandes->image.a(196 + 392 * bande, 0)[0], 40 + 60 * bande, 3) << bande;
}

TEST_F(Modes, ImageReduiteRedresseUnePhotoDeTelephone) {
  // A 1600×1000 JPEG to be turned a quarter clockwise (EXIF orientation 6):
  // its left column, red, becomes the top row; the output has no EXIF.
  Pixels photo = image_unie(1600, 1000, 3, {0, 0, 255});
  for (uint32_t y = 0; y < 1000; ++y)
    for (uint32_t x = 0; x < 160; ++x) std::memcpy(photo.a(x, y), "\xFF\x00\x00", 3);
  const std::string exif = "Exif" + std::string(2, '\0') + exif_orientation(6);
  const Issue ex = executer({"image-reduite"}, avec_segments(en_jpeg(photo), {{0xE1, exif}}));
  ASSERT_EQ(ex.statut, 0);
  EXPECT_EQ(taille_jpeg(ex.sortie), std::make_pair(980u, 1568u));
  EXPECT_EQ(ex.sortie.find("Exif"), std::string::npos);
  const auto lu = lire_jpeg(ex.sortie);
  ASSERT_TRUE(lu);
  for (const uint32_t x : {10u, 490u, 969u}) {
    EXPECT_GT(lu->image.a(x, 20)[0], 240) << x;    // red on top
    EXPECT_GT(lu->image.a(x, 1500)[2], 240) << x;  // blue below
  }
}

TEST_F(Modes, FichiersHostilesVitesFaits) {
  // Each costs a fraction of a second; before, from ten seconds to hours. The
  // limit of 10 s of processor time only keeps a slow one from holding the suite.
  constexpr uint64_t n = 80'000'000;
  struct Cas {
    const char* nom;
    std::string fichier;
    int statut;
    std::pair<uint32_t, uint32_t> taille;
  };
  const Cas cas[] = {
      {"JPEG aux balayages répétés", jpeg_a_balayages(4096, 4096, 20000), 1, {}},
      {"GIF dont l'image dépasse l'écran", gif_de_cadre(1, 1, 65535, 65535), 0, {1, 1}},
      {"PNG d'une ligne", png_de_plages(n, 1, 0, {{0, 1}, {200, n}}), 0, {1568, 1}},
      {"PNG d'une colonne", png_de_plages(1, 4'000'000, 0, {{0, 8'000'000}}), 0, {1, 1568}},
  };
  for (const auto& c : cas) {
    const Issue ex = executer_sous("--cpu=10:70", {"image-reduite"}, c.fichier);
    EXPECT_EQ(ex.statut, c.statut) << c.nom;
    EXPECT_EQ(ex.signal, 0) << c.nom;
    if (c.statut == 0) {
      EXPECT_EQ(taille_jpeg(ex.sortie), c.taille) << c.nom;
    }
  }
}

TEST_F(Modes, TempsProcesseurBorne) {
  // Past its processor time a mode ends with its failure status, not by the
  // kernel's signal, under limits set by the caller lower than its own: a soft
  // limit of 1 s with the hard one far above; soft and hard alike, as
  // `ulimit -t` sets them, where the kernel killed the mode before its SIGXCPU
  // could end it; and a hard limit of 1 s, which leaves no second between. A
  // PDF whose 6 MB inflate to 1 GiB of spaces, and a GIF whose rows, each
  // 65535 pixels wide, all land on a screen one pixel wide.
  const std::string pdf = pdf_gonflant(uint64_t{1} << 30);
  const std::string gif = gif_de_cadre(1, 65535, 65535, 65535);
  struct Cas {
    const char* limite;
    const char* mode;
    const std::string& document;
    int statut;
  };
  const Cas cas[] = {
      {"--cpu=1:61", "pdf-texte", pdf, 2}, {"--cpu=1:61", "image-reduite", gif, 1},
      {"--cpu=2:2", "pdf-texte", pdf, 2},  {"--cpu=2:2", "image-reduite", gif, 1},
      {"--cpu=1:1", "pdf-texte", pdf, 2},
  };
  for (const auto& c : cas) {
    const Issue ex = executer_sous(c.limite, {c.mode}, c.document);
    EXPECT_EQ(ex.statut, c.statut) << c.mode << " " << c.limite;
    EXPECT_EQ(ex.signal, 0) << c.mode << " " << c.limite;
    EXPECT_EQ(ex.sortie, "") << c.mode << " " << c.limite;
  }
}

TEST_F(Modes, PdfTexteCjkSansSesCartes) {
  // Once confined the library cannot open the character maps of poppler-data:
  // the Japanese text is lost, which is a failure, not a document without text.
  const Issue ex = executer({"pdf-texte"}, pdf_cjk());
  EXPECT_EQ(ex.statut, 2);
  EXPECT_EQ(ex.sortie, "");
  // A PDF of ordinary text still gives its text.
  EXPECT_EQ(executer({"pdf-texte"}, pdf({afficher("Bonjour")})).statut, 0);
}

TEST_F(Modes, EnTetesPngDemesuresRefusesAvantToutAllouer) {
  // 66 bytes whose header asks for one row of gigabytes: refused on the
  // header's figures, before libpng sizes its rows (it took up to 12 GB and
  // seconds first). The last two pass libpng's bound on a side; the rule
  // alone refuses their rows.
  struct Cas {
    const char* nom;
    uint32_t largeur;
    uint8_t profondeur;
    uint8_t type;
    bool entrelace;
  };
  const Cas cas[] = {
      {"RGBA 16 bits, 2^31 − 1", 0x7FFF'FFFF, 16, 6, false},
      {"RGBA 16 bits, 700 000 000", 700'000'000, 16, 6, false},
      {"RGB entrelacé, 2^31 − 1", 0x7FFF'FFFF, 8, 2, true},
      {"RGB entrelacé, 700 000 000", 700'000'000, 8, 2, true},
      {"gris, 2^31 − 1", 0x7FFF'FFFF, 8, 0, false},
      {"RGBA 16 bits, 100 000 000", 100'000'000, 16, 6, false},
      {"gris entrelacé, 500 000 000", 500'000'000, 8, 0, true},
  };
  for (const auto& c : cas) {
    const Issue ex =
        executer({"image-reduite"}, entete_png(c.largeur, 1, c.profondeur, c.type, c.entrelace));
    EXPECT_EQ(ex.statut, 1) << c.nom;
    EXPECT_EQ(ex.signal, 0) << c.nom;
    EXPECT_LT(ex.pic, 64 * mio) << c.nom;
  }
}

TEST_F(Modes, PngSansSesBlocsDeTexte) {
  // Two hundred zTXt chunks that inflate to 8 MB each, in 10 MB of file:
  // libpng inflated and kept them all, 1.6 GB, though only the pixels count.
  const std::string texte =
      bloc_png("zTXt", std::string("Comment\0\0", 9) + zlib_de_plages({{'a', 7'999'000}}));
  std::string blocs;
  for (int i = 0; i < 200; ++i) blocs += texte;
  const Issue ex = executer({"image-reduite"}, png_de_plages(8, 8, 0, {{0, 72}}, blocs));
  EXPECT_EQ(ex.statut, 0);
  EXPECT_EQ(taille_jpeg(ex.sortie), std::make_pair(8u, 8u));
  EXPECT_LT(ex.pic, 64 * mio);
}

TEST_F(Modes, MemoireBornee) {
  if (!memoire_bornee) GTEST_SKIP() << "la mémoire n'est pas bornée sous AddressSanitizer";
  // Pages of nested graphics states, 2 000 000 and 15 000 000 `q` in 4 and
  // 30 MB: poppler keeps a copy of the state for each, 1.8 GB and 14 GB.
  for (const size_t n : {2'000'000, 15'000'000}) {
    std::string etats;
    etats.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) etats += "q ";
    const Issue ex = executer({"pdf-texte"}, pdf({etats + afficher("Bonjour")}));
    EXPECT_GE(ex.statut, 0) << n;
    EXPECT_LE(ex.statut, 3) << n;
    EXPECT_EQ(ex.signal, 0) << n;
    EXPECT_LT(ex.pic, 1024 * mio) << n;
  }
}

TEST_F(Modes, PdfTexteIndexAuxLiensNombreux) {
  if (!memoire_bornee) GTEST_SKIP() << "la mémoire n'est pas bornée sous AddressSanitizer";
  // An index of 4000 pages in 10 MB, two columns of fifty entries a page, each
  // a link to another page: the PDF library keeps about 1.8 KB for each of
  // these 400 000 links until the document is closed, 700 MB when it draws
  // them as pdftotext does, past the ceiling that refused it.
  std::vector<std::string> pages;
  for (int i = 1; i <= 4000; ++i) pages.push_back(page_d_index(i));
  const std::string doc = pdf_a_liens(pages, 100);
  const Issue ex = executer({"pdf-texte"}, doc);
  ASSERT_EQ(ex.statut, 0);
  const Issue reference = pdftotext(doc);
  ASSERT_EQ(reference.statut, 0);
  EXPECT_TRUE(ex.sortie == reference.sortie)
      << ex.sortie.size() << " octets, " << reference.sortie.size() << " attendus";
  // The mode's memory follows the page being read.
  EXPECT_LT(ex.pic, reference.pic / 2);
}

// Documents read as pdftotext reads them, whatever their annotations and
// whatever the library had to rebuild: an index whose page objects stand in
// large object streams; annotations that draw text, beside bare links; and a
// damaged table, which the library rebuilds from the whole file as it reads
// the first page, before pages of links that once made the mode open the
// document again, on the damaged table.
TEST_F(Modes, PdfTexteCommePdftotext) {
  std::vector<std::string> index;
  for (int i = 1; i <= 1500; ++i) index.push_back(page_d_index(i));
  struct Cas {
    const char* nom;
    std::string document;
    std::string_view attendu;
  };
  const Cas cas[] = {
      {"index en flux de 600 objets", pdf_a_liens(index, 45, 600), "Coffre 150099 . . . "},
      {"annotations dessinées", pdf_aux_annotations_dessinees(), "Texte de l'apparence"},
      {"table reconstruite", pdf_a_table_abimee(400), "NOUVELLE derniere page"},
  };
  for (const auto& c : cas) {
    const Issue ex = executer({"pdf-texte"}, c.document);
    EXPECT_EQ(ex.statut, 0) << c.nom;
    const Issue reference = pdftotext(c.document);
    EXPECT_TRUE(ex.sortie == reference.sortie) << c.nom << " : " << ex.sortie.size() << " octets, "
                                               << reference.sortie.size() << " attendus";
    EXPECT_NE(ex.sortie.find(c.attendu), std::string::npos) << c.nom;
  }
}

TEST_F(Modes, LesPlusGrandsDocumentsSainsSousLeurPlafond) {
  if (!memoire_bornee) GTEST_SKIP() << "la mémoire n'est pas bornée sous AddressSanitizer";
  // 512 MiB of grey pixels (less libpng's rows) after 240 MiB of a chunk that
  // no decoder reads: the largest input and the largest decoding at once.
  constexpr uint32_t cote = 23'168;
  Plages rangs;
  for (uint32_t y = 0; y < cote; ++y) rangs.insert(rangs.end(), {{0, 1}, {128, cote}});
  const Issue image =
      executer({"image-reduite"},
               png_de_plages(cote, cote, 0, rangs, bloc_png("prVt", std::string(240 * mio, '\0'))));
  EXPECT_EQ(image.statut, 0);
  EXPECT_EQ(taille_jpeg(image.sortie), std::make_pair(1568u, 1568u));
  // 6000 pages of text in 27 MB.
  std::vector<std::string> pages;
  for (int i = 1; i <= 6000; ++i) pages.push_back(page_de_texte(i));
  const Issue texte = executer({"pdf-texte"}, pdf(pages));
  EXPECT_EQ(texte.statut, 0);
  EXPECT_NE(texte.sortie.find("Page 6000, ligne 49"), std::string::npos);
}

TEST_F(Modes, MemoireManqueeFinitParLeStatut) {
  if (!memoire_bornee) GTEST_SKIP() << "la mémoire n'est pas bornée sous AddressSanitizer";
  // Under a caller's limit on data, from 4 MiB up by 1 MiB until the document
  // goes through, every allocation that fails, in our code or in a library's,
  // ends the mode with its failure status; poppler's allocator aborts, which
  // ended the PDF mode by its signal.
  const Pixels rvb = image_douce(1000, 800), rvba = image_douce(1000, 800, 4);
  const auto progressif = [](jpeg_compress_struct& c) { jpeg_simple_progression(&c); };
  struct Cas {
    const char* nom;
    const char* mode;
    std::string document;
    int echec;
  };
  const Cas cas[] = {
      {"PNG", "image-reduite", en_png(rvba), 1},
      {"JPEG progressif", "image-reduite", en_jpeg(rvb, 90, progressif), 1},
      {"GIF", "image-reduite", en_gif(rvb), 1},
      {"WebP", "image-reduite", en_webp(rvba), 1},
      {"TIFF", "image-reduite", en_tiff(rvb), 1},
      {"BMP", "image-reduite", en_bmp(rvb), 1},
      {"PDF, 18 000 mots sur une page", "pdf-texte", pdf({page_dense(18'000)}), 2},
  };
  for (const auto& c : cas) {
    Issue ex;
    for (size_t limite = 4 * mio; limite <= 64 * mio; limite += mio) {
      ex = executer_sous("--data=" + std::to_string(limite), {c.mode}, c.document);
      if (ex.statut != c.echec) break;  // through, or ended otherwise
    }
    EXPECT_EQ(ex.statut, 0) << c.nom << " : statut " << ex.statut << ", signal " << ex.signal;
  }
}

TEST_F(Modes, ResultatEcritEnPartieEstUnEchec) {
  // A result cut short by the caller's limit on the size of a file (the output
  // on a regular file), with SIGXFSZ left to its default, which ended either
  // mode, or ignored, where the PDF mode reported its first bytes as the whole
  // text; or refused by a reader that went away (EPIPE). What was written
  // stands beside the failure status.
  std::vector<std::string> pages;
  for (int i = 1; i <= 10; ++i) pages.push_back(page_de_texte(i));
  struct Mode {
    const char* nom;
    std::string document;
    int echec;
  };
  const Mode modes[] = {{"pdf-texte", pdf(pages), 2},                          // 41 KB of text
                        {"image-reduite", en_png(image_douce(800, 600)), 1}};  // a JPEG of 29 KB
  constexpr size_t tout = std::string::npos;
  struct Appelant {
    const char* nom;
    const char* limite;
    Lancement lancement;
    size_t ecrit;
  };
  const Appelant appelants[] = {
      {"16 Kio", "--fsize=16384", {.sortie_fichier = true}, 16384},
      {"16 Kio, SIGXFSZ ignoré",
       "--fsize=16384",
       {.sortie_fichier = true, .xfsz_ignore = true},
       16384},
      {"1 Mio", "--fsize=1048576", {.sortie_fichier = true}, tout},
      {"lecteur parti", "--fsize=unlimited", {.sortie_fermee = true}, 0},
  };
  for (const auto& m : modes) {
    const std::string entier = executer({m.nom}, m.document).sortie;
    for (const auto& a : appelants) {
      const Issue ex = executer_sous(a.limite, {m.nom}, m.document, a.lancement);
      EXPECT_EQ(ex.statut, a.ecrit == tout ? 0 : m.echec) << m.nom << ", " << a.nom;
      EXPECT_EQ(ex.signal, 0) << m.nom << ", " << a.nom;
      EXPECT_TRUE(ex.sortie == entier.substr(0, a.ecrit))
          << m.nom << ", " << a.nom << " : " << ex.sortie.size() << " octets écrits";
    }
  }
}
