// UTF-8 as the relay accepts it (in the JSON it reads and in its environment)
// and writes it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Length (1 to 4) of the character that starts at `p`, its code point in
// `point`; 0 when the bytes before `fin` do not begin with a well-formed
// character (shortest form, no surrogate, at most U+10FFFF).
std::size_t lire_utf8(const char* p, const char* fin, char32_t& point);

// Appends the UTF-8 form of `point`, a scalar value (no surrogate).
void ajouter_utf8(std::string& texte, char32_t point);

// True when all of `texte` is well-formed UTF-8.
bool est_utf8(std::string_view texte);
