// image-reduite's work on one file, in this process and unconfined: for
// valgrind, which knows no Landlock, so that callgrind can count the
// instructions of the decoding, reduction and encoding.
//   valgrind --tool=callgrind build/bench/documents/reduire-en-memoire photo.jpg > /dev/null
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "image_reduite.hpp"
#include "sortie.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage : reduire-en-memoire <image>\n", stderr);
    return 2;
  }
  std::ifstream fichier(argv[1], std::ios::binary);
  std::string entree((std::istreambuf_iterator<char>(fichier)), std::istreambuf_iterator<char>());
  const auto jpeg = reduire_en_jpeg(std::move(entree));
  return jpeg && ecrire_tout(1, *jpeg) ? 0 : 1;
}
