// BMP through stb_image, called only once the leading "BM" has chosen it.
#include <stb_image.h>

#include <cstdlib>

#include "decodeurs.hpp"

namespace {

uint32_t le16(std::span<const uint8_t> o, size_t i) {
  return o[i] | o[i + 1] << 8;
}
uint32_t le32(std::span<const uint8_t> o, size_t i) {
  return le16(o, i) | le16(o, i + 2) << 16;
}

struct Cotes {
  uint64_t largeur;
  uint64_t hauteur;
};

// stb tries its formats in turn and would read a damaged BMP as some other one
// (TGA has no signature): a known BMP header size makes it take the BMP path.
// It also reads zeros past the end of its input: a file too short for its
// rows of pixels is damaged. A negative height stores the rows top-down, as
// screenshots and clipboards write them; stb's information call reports it as
// it is stored, so the sides are taken from here.
std::optional<Cotes> cotes_bmp(std::span<const uint8_t> o) {
  if (o.size() < 30) return std::nullopt;
  const uint32_t entete = le32(o, 14);
  if (entete != 12 && entete != 40 && entete != 56 && entete != 108 && entete != 124)
    return std::nullopt;
  const bool os2 = entete == 12;
  const auto absolu = [](uint32_t v) {
    return static_cast<uint64_t>(std::abs(int64_t{static_cast<int32_t>(v)}));
  };
  const uint64_t largeur = os2 ? le16(o, 18) : absolu(le32(o, 18));
  const uint64_t hauteur = os2 ? le16(o, 20) : absolu(le32(o, 22));
  const uint64_t bits = os2 ? le16(o, 24) : le16(o, 28);
  constexpr uint64_t cote_max = 1 << 24;  // stb's own bound; keeps the product in range
  if (largeur == 0 || hauteur == 0 || largeur > cote_max || hauteur > cote_max || bits > 32)
    return std::nullopt;
  const uint64_t pas = (largeur * bits + 31) / 32 * 4;
  if (o.size() < le32(o, 10) + pas * hauteur) return std::nullopt;
  return Cotes{largeur, hauteur};
}

}  // namespace

std::optional<Image> decoder_bmp(std::span<const uint8_t> octets, size_t limite) {
  if (octets.size() > INT32_MAX) return std::nullopt;
  const auto cotes = cotes_bmp(octets);
  if (!cotes) return std::nullopt;
  const auto* donnees = reinterpret_cast<const stbi_uc*>(octets.data());
  const int n = static_cast<int>(octets.size());
  int largeur, hauteur, canaux;
  if (!stbi_info_from_memory(donnees, n, &largeur, &hauteur, &canaux) || canaux < 1 || canaux > 4)
    return std::nullopt;
  // The same check as for the other formats, before stb allocates anything.
  if (!octets_image(cotes->largeur, cotes->hauteur, static_cast<unsigned>(canaux), limite))
    return std::nullopt;
  int l, h, c;
  stbi_uc* pixels = stbi_load_from_memory(donnees, n, &l, &h, &c, canaux);
  if (pixels == nullptr) return std::nullopt;
  Image image;
  image.pixels.reset(pixels);  // stb allocates with malloc
  if (static_cast<uint64_t>(l) != cotes->largeur || static_cast<uint64_t>(h) != cotes->hauteur)
    return std::nullopt;
  image.largeur = static_cast<uint32_t>(l);
  image.hauteur = static_cast<uint32_t>(h);
  image.canaux = static_cast<unsigned>(canaux);
  premultiplier(image);
  return image;
}
