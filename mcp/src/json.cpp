#include "json.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// Shortest decimal that reads back as the same double, in the plain form
// ("100.0", "0.001") for moderate exponents and "1e16" / "1.5e-7" beyond.
void ecrire_double(std::string& sortie, double x) {
  if (!std::isfinite(x)) {
    sortie += "null";
    return;
  }
  char sci[64];
  auto [fin, ec] = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
  (void)ec;
  std::string_view s(sci, static_cast<size_t>(fin - sci));
  if (s.front() == '-') {
    sortie += '-';
    s.remove_prefix(1);
  }
  const size_t e = s.find('e');
  std::string chiffres;
  for (char c : s.substr(0, e))
    if (c != '.') chiffres += c;
  const int exposant = std::atoi(std::string(s.substr(e + 1)).c_str());
  const int n = static_cast<int>(chiffres.size());
  const int point = exposant + 1;  // digits before the decimal point
  if (n <= point && point <= 16) {
    sortie += chiffres;
    sortie.append(static_cast<size_t>(point - n), '0');
    sortie += ".0";
  } else if (0 < point && point <= 16) {
    sortie.append(chiffres, 0, static_cast<size_t>(point));
    sortie += '.';
    sortie.append(chiffres, static_cast<size_t>(point));
  } else if (-5 < point && point <= 0) {
    sortie += "0.";
    sortie.append(static_cast<size_t>(-point), '0');
    sortie += chiffres;
  } else {
    sortie += chiffres[0];
    if (n > 1) {
      sortie += '.';
      sortie.append(chiffres, 1);
    }
    sortie += 'e';
    sortie += std::to_string(exposant);
  }
}

template <class Entier>
void ecrire_entier(std::string& sortie, Entier n) {
  char tampon[24];
  auto [fin, ec] = std::to_chars(tampon, tampon + sizeof tampon, n);
  (void)ec;
  sortie.append(tampon, fin);
}

void ecrire_scalaire(std::string& sortie, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: sortie += "null"; break;
    case Json::value_t::boolean: sortie += v.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_unsigned: ecrire_entier(sortie, v.get<std::uint64_t>()); break;
    case Json::value_t::number_integer: ecrire_entier(sortie, v.get<std::int64_t>()); break;
    case Json::value_t::number_float: ecrire_double(sortie, v.get<double>()); break;
    case Json::value_t::string: ecrire_chaine(sortie, v.get_ref<const std::string&>()); break;
    default: sortie += "null"; break;  // binary and discarded never come from parsed JSON
  }
}

void indenter(std::string& sortie, int niveau) {
  sortie += '\n';
  sortie.append(static_cast<size_t>(niveau) * 2, ' ');
}

void ecrire_joli(std::string& sortie, const Json& v, int niveau) {
  if (v.is_object()) {
    if (v.empty()) {
      sortie += "{}";
      return;
    }
    sortie += '{';
    bool premier = true;
    for (const auto& [cle, valeur] : v.items()) {
      if (!premier) sortie += ',';
      premier = false;
      indenter(sortie, niveau + 1);
      ecrire_chaine(sortie, cle);
      sortie += ": ";
      ecrire_joli(sortie, valeur, niveau + 1);
    }
    indenter(sortie, niveau);
    sortie += '}';
  } else if (v.is_array()) {
    if (v.empty()) {
      sortie += "[]";
      return;
    }
    sortie += '[';
    bool premier = true;
    for (const auto& element : v) {
      if (!premier) sortie += ',';
      premier = false;
      indenter(sortie, niveau + 1);
      ecrire_joli(sortie, element, niveau + 1);
    }
    indenter(sortie, niveau);
    sortie += ']';
  } else {
    ecrire_scalaire(sortie, v);
  }
}

}  // namespace

void ecrire_chaine(std::string& sortie, std::string_view texte) {
  static constexpr char hex[] = "0123456789abcdef";
  sortie += '"';
  for (const char c : texte) {
    const auto octet = static_cast<unsigned char>(c);
    switch (octet) {
      case '"': sortie += "\\\""; break;
      case '\\': sortie += "\\\\"; break;
      case 0x08: sortie += "\\b"; break;
      case 0x09: sortie += "\\t"; break;
      case 0x0A: sortie += "\\n"; break;
      case 0x0C: sortie += "\\f"; break;
      case 0x0D: sortie += "\\r"; break;
      default:
        if (octet < 0x20) {
          sortie += "\\u00";
          sortie += hex[octet >> 4];
          sortie += hex[octet & 0xF];
        } else {
          sortie += c;
        }
    }
  }
  sortie += '"';
}

void ecrire_compact(std::string& sortie, const Json& v) {
  if (v.is_object()) {
    sortie += '{';
    bool premier = true;
    for (const auto& [cle, valeur] : v.items()) {
      if (!premier) sortie += ',';
      premier = false;
      ecrire_chaine(sortie, cle);
      sortie += ':';
      ecrire_compact(sortie, valeur);
    }
    sortie += '}';
  } else if (v.is_array()) {
    sortie += '[';
    bool premier = true;
    for (const auto& element : v) {
      if (!premier) sortie += ',';
      premier = false;
      ecrire_compact(sortie, element);
    }
    sortie += ']';
  } else {
    ecrire_scalaire(sortie, v);
  }
}

void ecrire_joli(std::string& sortie, const Json& valeur) { ecrire_joli(sortie, valeur, 0); }

std::string en_compact(const Json& valeur) {
  std::string sortie;
  ecrire_compact(sortie, valeur);
  return sortie;
}

std::string en_joli(const Json& valeur) {
  std::string sortie;
  ecrire_joli(sortie, valeur);
  return sortie;
}
