#include "pdf_texte.hpp"

#include <malloc.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <climits>
#include <memory>
#include <new>
#include <string_view>

#include "bornes.hpp"
#include "confinement.hpp"
#include "entree.hpp"
#include "environnement.hpp"
#include "sortie.hpp"
#include "utf8.hpp"

namespace {

constexpr int succes = 0;
constexpr int echec = 2;
constexpr int que_du_blanc = 3;

// Set when the library could not load a character map or a table from CIDs to
// Unicode (the data of poppler-data, out of reach once confined): the text set
// in such fonts is then missing.
bool cartes_manquantes = false;

// The library's messages go nowhere; only the loss of character maps is noted.
void noter(const std::string& message, void*) {
  constexpr std::string_view pertes[] = {
      "Missing language pack for",     // CID to Unicode, for a known collection
      "Unknown character collection",  // CID to Unicode, for any other
      "CMap file for",                 // a predefined CMap not found
      "Unknown CMap",
  };
  for (const auto perte : pertes)
    if (message.find(perte) != std::string::npos) cartes_manquantes = true;
}

// Ours rather than the library's to_utf8, which would add one more iconv
// conversion (iconv loads its modules from disk) to the confined part. Lone
// surrogates become U+FFFD.
void ajouter_utf16(std::string& s, const poppler::ustring& u) {
  for (size_t i = 0; i < u.size(); ++i) {
    char32_t c = u[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 &&
        u[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    ajouter_utf8(s, c);
  }
}

// A one-page document with a line of text, read once before confinement: it
// loads the library's global settings and the iconv module (UTF-16) through
// which each page's text passes.
constexpr std::string_view pdf_amorce =
    "%PDF-1.4\n"
    "1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 50]/Contents 4 0 R"
    "/Resources<</Font<</F1 5 0 R>>>>>>endobj\n"
    "4 0 obj<</Length 36>>stream\n"
    "BT /F1 12 Tf 10 20 Td (amorce) Tj ET\n"
    "endstream endobj\n"
    "5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>endobj\n"
    "trailer<</Root 1 0 R>>\n"
    "%%EOF\n";

using Document = std::unique_ptr<poppler::document>;

// Kept for the life of the process: the library drops its global settings with
// its last document, and would read them again from disk for the next one.
Document document_amorce;

// The library reads from the bytes given and does not copy them.
Document ouvrir(std::string_view pdf) {
  return Document(poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
}

void ajouter_page(std::string& texte, const poppler::document& doc, int i) {
  const std::unique_ptr<poppler::page> page(doc.create_page(i));
  if (page)
    ajouter_utf16(texte, page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout));
}

// What the heap holds, as the allocator counts it: no system call, so it may
// still be asked once the process is confined.
size_t memoire_allouee() {
  const struct mallinfo2 m = ::mallinfo2();
  return m.uordblks + m.hblkhd;
}

// The text of every page in turn. The library keeps what it has read of each
// page (its annotations above all, some 2 KB a link) until the document is
// closed: once the process holds `marque` more than when it had read the
// first page since the opening, the document is opened again from the same
// bytes, which drops that, and the reading goes on at the next page. Measured
// from that page, neither the pages the library walks through to find it nor
// the text already read count: only what the pages after it add.
std::optional<std::string> texte_des_pages(const std::string& pdf, size_t marque) {
  Document doc = ouvrir(pdf);
  if (!doc || doc->is_locked()) return std::nullopt;
  const int n = doc->pages();
  std::string texte;
  int premiere = 0;   // the first page read since the opening
  size_t depart = 0;  // what the process held once it had read it
  for (int i = 0; i < n; ++i) {
    if (i > premiere && memoire_allouee() >= depart + marque) {
      doc.reset();  // before the next opening, not beside it
      doc = ouvrir(pdf);
      if (!doc) return std::nullopt;
      premiere = i;
    }
    ajouter_page(texte, *doc, i);
    if (i == premiere) depart = memoire_allouee();
  }
  return texte;
}

}  // namespace

void preparer_pdf() {
  poppler::set_debug_error_function(noter, nullptr);
  if (document_amorce) return;
  document_amorce = ouvrir(pdf_amorce);
  std::string texte;
  if (document_amorce) ajouter_page(texte, *document_amorce, 0);
}

std::optional<Texte> extraire_texte(const std::string& pdf, size_t marque) {
  if (pdf.size() > INT_MAX) return std::nullopt;
  cartes_manquantes = false;  // set by any page read, kept across the openings
  auto texte = texte_des_pages(pdf, marque);
  if (!texte) return std::nullopt;
  return Texte{std::move(*texte), cartes_manquantes};
}

int mode_pdf_texte() {
  try {
    if (!borner_processus(temps_processeur_max, memoire_pdf_max, echec)) return echec;
    const auto entree = lire_entree(0, entree_pdf_max + 1);
    if (!entree || entree->size() > entree_pdf_max) return echec;
    preparer_pdf();
    if (!confiner()) return echec;
    const auto texte = extraire_texte(*entree);
    if (!texte) return echec;
    const auto rogne = rogner(texte->texte);
    // Text lost for want of a character map is no document without text.
    if (!rogne || rogne->empty()) return texte->cartes_manquantes ? echec : que_du_blanc;
    // Text cut short would pass for the whole: whatever refused the rest, it fails.
    return ecrire_tout(1, texte->texte) ? succes : echec;
  } catch (const std::bad_alloc&) {
    return echec;
  }
}
