#include "image_reduite.hpp"

#include <cstdint>
#include <new>
#include <span>

#include "bornes.hpp"
#include "confinement.hpp"
#include "decodage.hpp"
#include "encodeur_jpeg.hpp"
#include "entree.hpp"
#include "redimensionnement.hpp"
#include "sortie.hpp"

namespace {

constexpr int succes = 0;
constexpr int echec = 1;

std::optional<Image> decoder(std::string entree) {
  const std::span octets(reinterpret_cast<const uint8_t*>(entree.data()), entree.size());
  return decoder_image(octets, memoire_decodage_max);
}

}  // namespace

std::optional<std::string> reduire_en_jpeg(std::string entree) {
  auto image = decoder(std::move(entree));
  if (!image) return std::nullopt;
  const Taille taille{image->largeur, image->hauteur};
  const Taille reduite = taille_reduite(taille);
  if (reduite != taille) {
    image = redimensionner(*image, reduite);
    if (!image) return std::nullopt;
  }
  image = en_rvb(std::move(*image));
  if (!image) return std::nullopt;
  // Turned last, when it costs a few reduced rows rather than a second copy
  // of the decoded image: the box is square, so the reduced size is the same.
  image = orienter(std::move(*image));
  if (!image) return std::nullopt;
  return encoder_jpeg(*image);
}

int mode_image_reduite() {
  try {
    if (!borner_processus(temps_processeur_max, memoire_image_max, echec)) return echec;
    auto entree = lire_entree(0, entree_image_max);
    if (!entree) return echec;
    preparer_decodeurs();
    if (!confiner()) return echec;
    const auto jpeg = reduire_en_jpeg(std::move(*entree));
    return jpeg && ecrire_tout(1, *jpeg) ? succes : echec;
  } catch (const std::bad_alloc&) {
    return echec;
  }
}
