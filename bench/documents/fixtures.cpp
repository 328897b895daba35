// Writes the benchmark documents into a folder: a 6000×4000 photograph-like
// image as JPEG and PNG, a PDF of 100 pages of text, and two PDFs of many
// links written as current writers write large files: an index of 3000 pages
// of 50 links, and 4500 pages of one line and 45 links whose page objects
// stand in object streams of 600.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "soutien.hpp"

namespace {

void ecrire(const std::string& chemin, const std::string& octets) {
  std::ofstream(chemin, std::ios::binary).write(octets.data(), static_cast<long>(octets.size()));
}

// Smooth shapes with a grain, so that the files weigh what photographs weigh.
Pixels photographie() {
  Pixels p = image_douce(6000, 4000);
  uint32_t x = 2463534242;
  for (auto& v : p.p) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    const int bruit = static_cast<int>(x % 13) - 6;
    v = static_cast<uint8_t>(std::clamp(v + bruit, 0, 255));
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage : fixtures-documents <dossier>\n", stderr);
    return 2;
  }
  const std::string dossier = argv[1];
  const Pixels photo = photographie();
  ecrire(dossier + "/photo.jpg", en_jpeg(photo, 90));
  ecrire(dossier + "/photo.png", en_png(photo));
  std::vector<std::string> pages;
  for (int i = 1; i <= 100; ++i) pages.push_back(page_de_texte(i));
  ecrire(dossier + "/doc.pdf", pdf(pages));
  pages.clear();
  for (int i = 1; i <= 3000; ++i) pages.push_back(page_d_index(i));
  ecrire(dossier + "/index.pdf", pdf_a_liens(pages, 50));
  pages.clear();
  for (int i = 1; i <= 4500; ++i) pages.push_back(afficher("Page " + std::to_string(i)));
  ecrire(dossier + "/pages-en-flux.pdf", pdf_a_liens(pages, 45, 600));
  return 0;
}
