/*
 * Reads what the relay needs from the process environment: the access token and the desktop
 * application's data folder. The token is trimmed of Unicode white space by rogner, which decodes
 * UTF-8 and rejects invalid bytes. It is then checked for shape by est_un_jeton. Both values are
 * read from the environment again at each call.
 */
#include "environnement.hpp"

#include <cstdlib>
#include <string_view>

#include "reglages.hpp"
#include "utf8.hpp"

namespace {

constexpr std::string_view prefixe_jeton = PELKOR_PREFIXE_JETON;
constexpr size_t longueur_jeton = 85;

bool est_hexa_minuscule(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The characters with the Unicode White_Space property.
bool est_blanc(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string joindre(std::string chemin, std::string_view nom) {
  if (!chemin.empty() && chemin.back() != '/') chemin += '/';
  chemin += nom;
  return chemin;
}

}  // namespace

std::optional<std::string_view> rogner(std::string_view s) {
  // debut stays at s.size() until a non-blank character is seen, and fin moves past each one; " ab
  // " gives debut 1 and fin 3, so "ab".
  size_t debut = s.size(), fin = 0;
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    const size_t n = lire_utf8(s.data() + i, s.data() + s.size(), c);
    if (n == 0) return std::nullopt;
    if (!est_blanc(c)) {
      if (debut == s.size()) debut = i;
      fin = i + n;
    }
    i += n;
  }
  if (debut == s.size()) return std::string_view{};
  return s.substr(debut, fin - debut);
}

bool est_un_jeton(std::string_view t) {
  // Bytes 8 to 19 and 21 to 84 must then be lowercase hex: 12 digits, the underscore at 20, then
  // 64 digits.
  if (t.size() != longueur_jeton || !t.starts_with(prefixe_jeton) || t[20] != '_') return false;
  for (size_t i = 8; i < longueur_jeton; ++i)
    if (i != 20 && !est_hexa_minuscule(t[i])) return false;
  return true;
}

std::optional<std::string> lire_jeton() {
  const char* brut = std::getenv("PELKOR_JETON");
  if (brut == nullptr) return std::nullopt;
  const auto rogne = rogner(brut);
  if (!rogne || !est_un_jeton(*rogne)) return std::nullopt;
  return std::string(*rogne);
}

std::string dossier_application() {
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  // XDG_DATA_HOME counts only when absolute; otherwise HOME/.local/share is used, and
  // "/.local/share" when HOME is unset.
  if (xdg != nullptr && xdg[0] == '/')
    base = xdg;
  else
    base = joindre(joindre(home != nullptr ? home : "/", ".local"), "share");
  return joindre(std::move(base), "rodor.pelkor.bureau");
}
