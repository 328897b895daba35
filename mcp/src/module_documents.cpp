// The module's two entry points; everything else in it stays hidden.
#include "module_documents.hpp"

#include "image_reduite.hpp"
#include "pdf_texte.hpp"

int pelkor_pdf_texte() {
  return mode_pdf_texte();
}

int pelkor_image_reduite() {
  return mode_image_reduite();
}
