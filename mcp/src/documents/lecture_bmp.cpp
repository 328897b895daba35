// BMP through stb_image, called only once the leading "BM" has chosen it.
#include <stb_image.h>

#include "decodeurs.hpp"

namespace {

// stb tries its formats in turn and would read a damaged BMP as some other one
// (TGA has no signature); a known BMP header size makes it take the BMP path.
bool entete_bmp_connue(std::span<const uint8_t> o) {
  if (o.size() < 18) return false;
  const uint32_t taille = o[14] | o[15] << 8 | o[16] << 16 | uint32_t{o[17]} << 24;
  return taille == 12 || taille == 40 || taille == 56 || taille == 108 || taille == 124;
}

}  // namespace

std::optional<Image> decoder_bmp(std::span<const uint8_t> octets, size_t limite) {
  if (octets.size() > INT32_MAX || !entete_bmp_connue(octets)) return std::nullopt;
  const auto* donnees = reinterpret_cast<const stbi_uc*>(octets.data());
  const int n = static_cast<int>(octets.size());
  int largeur, hauteur, canaux;
  if (!stbi_info_from_memory(donnees, n, &largeur, &hauteur, &canaux) || largeur <= 0 ||
      hauteur <= 0 || canaux < 1 || canaux > 4)
    return std::nullopt;
  // The same check as for the other formats, before stb allocates anything.
  if (!octets_image(static_cast<uint64_t>(largeur), static_cast<uint64_t>(hauteur),
                    static_cast<unsigned>(canaux), limite))
    return std::nullopt;
  int l, h, c;
  stbi_uc* pixels = stbi_load_from_memory(donnees, n, &l, &h, &c, canaux);
  if (pixels == nullptr) return std::nullopt;
  Image image;
  image.largeur = static_cast<uint32_t>(l);
  image.hauteur = static_cast<uint32_t>(h);
  image.canaux = static_cast<unsigned>(canaux);
  image.pixels.reset(pixels);  // stb allocates with malloc
  premultiplier(image);
  return image;
}
