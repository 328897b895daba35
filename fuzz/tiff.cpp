// libFuzzer target: any bytes as a TIFF file, through libtiff behind our read
// and seek callbacks. Besides crashes and leaks it checks that a decoded image
// is whole: its sides and samples as the decoder reports them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "decodeurs.hpp"

namespace {

// Enough for every path of the decoder, small enough for many runs a second.
constexpr size_t limite = 16 << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  preparer_tiff();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  const auto image = decoder_tiff(std::span(donnees, taille), limite);
  if (!image) return 0;
  const auto octets = octets_image(image->largeur, image->hauteur, image->canaux, limite);
  if (!octets || (image->canaux != 3 && image->canaux != 4) || image->orientation < 1 ||
      image->orientation > 8)
    std::abort();
  // Reading every byte checks, under AddressSanitizer, that the pixels hold
  // what the sides say.
  unsigned somme = 0;
  for (size_t i = 0; i < *octets; ++i) somme += image->pixels[i];
  volatile unsigned puits = somme;
  (void)puits;
  return 0;
}
