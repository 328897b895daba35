/*
 * Finds the TIFF structure after the EXIF header and reads the orientation tag from its first
 * directory. Every read goes through Lecteur, which stays within the span and applies the declared
 * byte order. Any failure gives 1, as stored.
 */
#include "exif.hpp"

#include <algorithm>
#include <cstddef>

namespace {

constexpr uint8_t telle_quelle = 1;
constexpr uint16_t etiquette_orientation = 0x0112;
constexpr uint16_t type_short = 3;

// Numbers of the byte order the structure declares, read only within it.
class Lecteur {
 public:
  Lecteur(std::span<const uint8_t> o, bool gros) : o_(o), gros_(gros) {}

  std::optional<uint32_t> lire(size_t position, size_t octets) const {
    // Checked as a difference, so that position + octets cannot overflow.
    if (position > o_.size() || o_.size() - position < octets) return std::nullopt;
    uint32_t v = 0;
    for (size_t i = 0; i < octets; ++i) {
      // Big-endian order takes the bytes as they come and little-endian from the last one: bytes
      // 01 12 read as 0x0112 or as 0x1201.
      const uint32_t octet = o_[position + (gros_ ? i : octets - 1 - i)];
      v = v << 8 | octet;
    }
    return v;
  }

 private:
  std::span<const uint8_t> o_;
  bool gros_;
};

}  // namespace

std::optional<std::span<const uint8_t>> apres_entete_exif(std::span<const uint8_t> octets) {
  constexpr uint8_t entete[] = {'E', 'x', 'i', 'f', 0, 0};
  if (octets.size() < sizeof entete || !std::equal(entete, entete + sizeof entete, octets.begin()))
    return std::nullopt;
  return octets.subspan(sizeof entete);
}

uint8_t orientation_exif(std::span<const uint8_t> tiff) {
  if (tiff.size() < 8) return telle_quelle;
  bool gros;
  if (tiff[0] == 'I' && tiff[1] == 'I')
    gros = false;
  else if (tiff[0] == 'M' && tiff[1] == 'M')
    gros = true;
  else
    return telle_quelle;
  const Lecteur l(tiff, gros);
  const auto repere = l.lire(2, 2), premier = l.lire(4, 4);
  // Bytes 2–3 must hold 42, the TIFF mark, and bytes 4–7 the offset of the first directory.
  if (repere != 42u || !premier) return telle_quelle;
  const auto entrees = l.lire(*premier, 2);
  if (!entrees) return telle_quelle;
  // Twelve bytes an entry: tag, type, count, then the value itself when it fits.
  for (size_t i = 0; i < *entrees; ++i) {
    // Entries start after the two-byte count: with the directory at 8, entry 1 starts at 8 + 2 +
    // 12 = 22.
    const size_t entree = size_t{*premier} + 2 + 12 * i;
    const auto etiquette = l.lire(entree, 2);
    if (!etiquette) return telle_quelle;
    if (*etiquette != etiquette_orientation) continue;
    const auto type = l.lire(entree + 2, 2), nombre = l.lire(entree + 4, 4),
               valeur = l.lire(entree + 8, 2);
    // Only a single SHORT from 1 to 8 counts; its two bytes open the four-byte value field.
    if (type != type_short || nombre != 1u || !valeur || *valeur < 1 || *valeur > 8)
      return telle_quelle;
    return static_cast<uint8_t>(*valeur);
  }
  return telle_quelle;
}
