/*
 * Encodes code points as UTF-8 and checks whole strings for well-formed UTF-8. The check skips
 * runs of ASCII eight bytes at a time and hands every other position to the inline decoder
 * lire_utf8, stopping at the first byte that starts no well-formed character.
 */
#include "utf8.hpp"

#include <cstdint>
#include <cstring>

void ajouter_utf8(std::string& texte, char32_t point) {
  if (point < 0x80) {
    texte += static_cast<char>(point);
  } else if (point < 0x800) {
    // U+00E9 traced: 0xE9 >> 6 is 3, so 0xC0 | 3 gives 0xC3; 0xE9 & 0x3F is 0x29, so 0x80 | 0x29
    // gives 0xA9; the result is C3 A9.
    texte += static_cast<char>(0xC0 | (point >> 6));
    texte += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    texte += static_cast<char>(0xE0 | (point >> 12));
    texte += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    texte += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    texte += static_cast<char>(0xF0 | (point >> 18));
    texte += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    texte += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    texte += static_cast<char>(0x80 | (point & 0x3F));
  }
}

bool est_utf8(std::string_view texte) {
  const char* p = texte.data();
  const char* const fin = p + texte.size();
  while (p != fin) {
    // ASCII goes eight bytes at a time.
    std::uint64_t mot;
    // The mask tests the high bit of all eight bytes at once. memcpy reads them whatever the
    // alignment of p.
    if (fin - p >= 8 && (std::memcpy(&mot, p, sizeof mot), (mot & 0x8080808080808080ull) == 0)) {
      p += 8;
      continue;
    }
    char32_t point;
    const std::size_t n = lire_utf8(p, fin, point);
    if (n == 0) return false;
    p += n;
  }
  return true;
}
