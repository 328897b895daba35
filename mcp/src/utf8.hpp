// UTF-8 as the relay accepts it (in the JSON it reads and in its environment)
// and writes it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Length (1 to 4) of the character that starts at `p`, its code point in
// `point`; 0 when the bytes before `fin` do not begin with a well-formed
// character (shortest form, no surrogate, at most U+10FFFF). Inline: the JSON
// reader calls it for every non-ASCII character.
inline std::size_t lire_utf8(const char* p, const char* fin, char32_t& point) {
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

// Appends the UTF-8 form of `point`, a scalar value (no surrogate).
void ajouter_utf8(std::string& texte, char32_t point);

// True when all of `texte` is well-formed UTF-8.
bool est_utf8(std::string_view texte);
