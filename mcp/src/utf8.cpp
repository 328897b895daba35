#include "utf8.hpp"

#include <cstdint>
#include <cstring>

std::size_t lire_utf8(const char* p, const char* fin, char32_t& point) {
  const auto octet = [&](std::size_t k) { return static_cast<unsigned char>(p[k]); };
  const unsigned char b = octet(0);
  if (b < 0x80) {
    point = b;
    return 1;
  }
  // The second byte's range rules out overlong forms, surrogates and what lies beyond U+10FFFF.
  unsigned char bas = 0x80, haut = 0xBF;
  std::size_t n;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    point = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    point = b & 0x0F;
    if (b == 0xE0) bas = 0xA0;
    if (b == 0xED) haut = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    point = b & 0x07;
    if (b == 0xF0) bas = 0x90;
    if (b == 0xF4) haut = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(fin - p) < n || octet(1) < bas || octet(1) > haut) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((octet(k) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (octet(k) & 0x3F);
  }
  return n;
}

void ajouter_utf8(std::string& texte, char32_t point) {
  if (point < 0x80) {
    texte += static_cast<char>(point);
  } else if (point < 0x800) {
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
