#include "pdf_texte.hpp"

#include <Error.h>
#include <Gfx.h>
#include <GlobalParams.h>
#include <Object.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <TextOutputDev.h>

#include <memory>
#include <new>
#include <string_view>

#include "bornes.hpp"
#include "confinement.hpp"
#include "entree.hpp"
#include "environnement.hpp"
#include "sortie.hpp"

namespace {

constexpr int succes = 0;
constexpr int echec = 2;
constexpr int que_du_blanc = 3;

// Set when the library could not load a character map or a table from CIDs to
// Unicode (the data of poppler-data, out of reach once confined): the text set
// in such fonts is then missing.
bool cartes_manquantes = false;

// The library's messages go nowhere; only the loss of character maps is noted.
void noter(ErrorCategory, Goffset, const char* message) {
  constexpr std::string_view pertes[] = {
      "Missing language pack for",     // CID to Unicode, for a known collection
      "Unknown character collection",  // CID to Unicode, for any other
      "CMap file for",                 // a predefined CMap not found
      "Unknown CMap",
  };
  const std::string_view m(message);
  for (const auto perte : pertes)
    if (m.find(perte) != std::string_view::npos) cartes_manquantes = true;
}

void ajouter_sortie(void* texte, const char* octets, int n) {
  static_cast<std::string*>(texte)->append(octets, static_cast<size_t>(n));
}

// True when none of the page's annotations can draw anything: each is a link
// without an appearance of its own (a border at most, which holds no text).
// The library keeps the annotations of every page it draws until the document
// is closed, some 1.8 KB a link, so that a hyperlinked index read whole would
// take more than the ceiling; the pages of such links are read without them.
bool rien_a_dessiner(Page& page) {
  const Object annotations = page.getAnnotsObject();
  if (!annotations.isArray()) return true;
  for (int i = 0; i < annotations.arrayGetLength(); ++i) {
    const Object annotation = annotations.arrayGet(i);
    if (!annotation.isDict()) continue;  // the library skips it as well
    if (!annotation.dictLookup("Subtype").isName("Link") || !annotation.dictLookupNF("AP").isNull())
      return false;
  }
  return true;
}

// Appends the text of page `numero` (from 1) as the library lays it out, ended
// with a form feed: at 72 dpi, in reading order, within its crop box, as shown
// on screen.
void ajouter_page(std::string& texte, PDFDoc& doc, int numero) {
  Page* const page = doc.getPage(numero);
  if (!page) return;
  // The library's UTF-8 map: every code point it decodes, ill-formed UTF-16
  // already made U+FFFD. The text comes out as the page ends, when the drawing
  // is let go.
  TextOutputDev sortie(ajouter_sortie, &texte, false, 0, false, false);
  if (rien_a_dessiner(*page)) {
    const std::unique_ptr<Gfx> dessin(page->createGfx(&sortie, 72, 72, 0, false, true, -1, -1, -1,
                                                      -1, false, nullptr, nullptr, doc.getXRef()));
    page->display(dessin.get());
  } else {
    page->display(&sortie, 72, 72, 0, false, true, false);
  }
}

// A one-page document with a line of text, read once before confinement: the
// library loads what it needs to read text before it has to.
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

// The library reads the bytes given where they are, without a copy.
std::unique_ptr<PDFDoc> ouvrir(std::string_view pdf) {
  return std::make_unique<PDFDoc>(
      new MemStream(pdf.data(), 0, static_cast<Goffset>(pdf.size()), Object(objNull)));
}

}  // namespace

void preparer_pdf() {
  setErrorCallback(noter);
  if (globalParams) return;
  // Kept for the life of the process.
  globalParams = std::make_unique<GlobalParams>();
  const auto doc = ouvrir(pdf_amorce);
  std::string texte;
  if (doc->isOk()) ajouter_page(texte, *doc, 1);
}

// One opening for the whole document: the library's reading of it (the
// cross-reference table it may have had to rebuild from a damaged file above
// all) is the same for every page.
std::optional<Texte> extraire_texte(const std::string& pdf) {
  preparer_pdf();
  cartes_manquantes = false;
  const auto doc = ouvrir(pdf);
  if (!doc->isOk()) return std::nullopt;
  std::string texte;
  const int n = doc->getNumPages();
  for (int i = 1; i <= n; ++i) ajouter_page(texte, *doc, i);
  return Texte{std::move(texte), cartes_manquantes};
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
