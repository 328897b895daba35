#include "json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "utf8.hpp"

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

// ---- Reading ----

namespace {

constexpr std::uint64_t octets(unsigned char o) { return 0x0101010101010101ull * o; }

// True when one of the eight bytes of `w` is zero.
constexpr bool octet_nul(std::uint64_t w) {
  return ((w - octets(0x01)) & ~w & octets(0x80)) != 0;
}

// True when one of the eight bytes needs a look of its own in a string:
// the quotation mark, the backslash, a control byte or a non-ASCII byte.
bool octet_special(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return (w & octets(0x80)) != 0 || ((w - octets(0x20)) & ~w & octets(0x80)) != 0 ||
         octet_nul(w ^ octets('"')) || octet_nul(w ^ octets('\\'));
}

int chiffre_hexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool est_chiffre(char c) { return c >= '0' && c <= '9'; }

constexpr std::size_t grand_texte = 4096;

// Where the string whose body starts at `p` ends (its closing quote), or `fin`.
const char* fin_de_chaine(const char* p, const char* fin) {
  while (p < fin) {
    const void* q = std::memchr(p, '"', static_cast<std::size_t>(fin - p));
    if (q == nullptr) return fin;
    const char* guillemet = static_cast<const char*>(q);
    // The quote closes the string unless an odd run of backslashes escapes it.
    const char* b = guillemet;
    while (b > p && b[-1] == '\\') --b;
    if ((guillemet - b) % 2 == 0) return guillemet;
    p = guillemet + 1;
  }
  return fin;
}

}  // namespace

void LecteurJson::blancs() {
  while (p_ != fin_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
}

LecteurJson::Genre LecteurJson::genre_suivant() {
  blancs();
  if (p_ == fin_) return Genre::Aucun;
  switch (*p_) {
    case '{': return Genre::Objet;
    case '[': return Genre::Tableau;
    case '"': return Genre::Chaine;
    case 't':
    case 'f':
    case 'n': return Genre::Litteral;
    default: return (*p_ == '-' || est_chiffre(*p_)) ? Genre::Nombre : Genre::Aucun;
  }
}

bool LecteurJson::prendre(char c) {
  blancs();
  if (p_ == fin_ || *p_ != c) return false;
  ++p_;
  return true;
}

bool LecteurJson::termine() {
  blancs();
  return p_ == fin_;
}

bool LecteurJson::litteral(std::string_view mot) {
  if (static_cast<std::size_t>(fin_ - p_) < mot.size() || std::string_view(p_, mot.size()) != mot)
    return false;
  p_ += mot.size();
  return true;
}

bool LecteurJson::booleen(bool& valeur) {
  blancs();
  if (litteral("true")) {
    valeur = true;
    return true;
  }
  if (litteral("false")) {
    valeur = false;
    return true;
  }
  return false;
}

bool LecteurJson::nul() {
  blancs();
  return litteral("null");
}

bool LecteurJson::chaine(std::string& texte) {
  texte.clear();
  return chaine_brute(&texte);
}

// Runs of plain bytes are checked eight at a time and copied whole; escapes
// and non-ASCII characters are checked one by one.
bool LecteurJson::chaine_brute(std::string* texte) {
  if (!prendre('"')) return false;
  const char* run = p_;
  // A long text is sized once from where its closing quote lies, so that a
  // 24 MiB text never holds twice its size while it grows.
  bool dimensionne = false;
  const auto vider = [&] {
    if (texte == nullptr) return;
    const auto n = static_cast<std::size_t>(p_ - run);
    if (!dimensionne && texte->size() + n > texte->capacity() &&
        texte->size() + n >= grand_texte) {
      dimensionne = true;
      texte->reserve(texte->size() + static_cast<std::size_t>(fin_de_chaine(run, fin_) - run));
    }
    texte->append(run, n);
  };
  for (;;) {
    while (fin_ - p_ >= 8 && !octet_special(p_)) p_ += 8;
    if (p_ == fin_) return false;
    const auto o = static_cast<unsigned char>(*p_);
    if (o == '"') {
      vider();
      ++p_;
      return true;
    }
    if (o < 0x20) return false;
    if (o >= 0x80) {
      char32_t point;
      const std::size_t n = lire_utf8(p_, fin_, point);
      if (n == 0) return false;
      p_ += n;
      continue;
    }
    if (o != '\\') {
      ++p_;
      continue;
    }
    vider();
    if (++p_ == fin_) return false;
    char c = *p_++;
    char32_t point;
    switch (c) {
      case '"': case '\\': case '/': point = static_cast<char32_t>(c); break;
      case 'b': point = 0x08; break;
      case 'f': point = 0x0C; break;
      case 'n': point = 0x0A; break;
      case 'r': point = 0x0D; break;
      case 't': point = 0x09; break;
      case 'u': {
        const auto quatre = [&](char32_t& u) {
          if (fin_ - p_ < 4) return false;
          u = 0;
          for (int k = 0; k < 4; ++k) {
            const int h = chiffre_hexa(*p_++);
            if (h < 0) return false;
            u = (u << 4) | static_cast<char32_t>(h);
          }
          return true;
        };
        if (!quatre(point)) return false;
        if (point >= 0xDC00 && point <= 0xDFFF) return false;
        if (point >= 0xD800 && point <= 0xDBFF) {
          char32_t bas;
          if (fin_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
          p_ += 2;
          if (!quatre(bas) || bas < 0xDC00 || bas > 0xDFFF) return false;
          point = 0x10000 + ((point - 0xD800) << 10) + (bas - 0xDC00);
        }
        break;
      }
      default: return false;
    }
    if (texte != nullptr) ajouter_utf8(*texte, point);
    run = p_;
  }
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? ; integers that fit stay
// integers (unsigned, or signed when negative), the rest become doubles.
bool LecteurJson::nombre(Json* valeur) {
  blancs();
  const char* debut = p_;
  const auto chiffres = [&] {
    const char* d = p_;
    while (p_ != fin_ && est_chiffre(*p_)) ++p_;
    return p_ != d;
  };
  const bool negatif = p_ != fin_ && *p_ == '-';
  if (negatif) ++p_;
  if (p_ == fin_ || !est_chiffre(*p_)) return false;
  if (*p_ == '0')
    ++p_;
  else
    chiffres();
  bool entier = true;
  if (p_ != fin_ && *p_ == '.') {
    ++p_;
    if (!chiffres()) return false;
    entier = false;
  }
  if (p_ != fin_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ != fin_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (!chiffres()) return false;
    entier = false;
  }
  // A skipped number need only be well-formed: its range matters to a value held.
  if (valeur == nullptr) return true;
  if (entier) {
    if (negatif) {
      std::int64_t n;
      const auto r = std::from_chars(debut, p_, n);
      if (r.ec == std::errc{} && r.ptr == p_) {
        *valeur = n;
        return true;
      }
    } else {
      std::uint64_t n;
      const auto r = std::from_chars(debut, p_, n);
      if (r.ec == std::errc{} && r.ptr == p_) {
        *valeur = n;
        return true;
      }
    }
  }
  double x;
  const auto r = std::from_chars(debut, p_, x);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large is unreadable; too small rounds towards zero, as strtod does.
    const std::string copie(debut, p_);
    x = std::strtod(copie.c_str(), nullptr);
    if (!std::isfinite(x)) return false;
  } else if (r.ec != std::errc{} || r.ptr != p_) {
    return false;
  }
  *valeur = x;
  return true;
}

bool LecteurJson::scalaire(Json* valeur) {
  switch (genre_suivant()) {
    case Genre::Chaine: {
      if (valeur == nullptr) return chaine_brute(nullptr);
      *valeur = Json::value_t::string;
      return chaine_brute(&valeur->get_ref<std::string&>());
    }
    case Genre::Nombre: return nombre(valeur);
    case Genre::Litteral: {
      bool b;
      if (booleen(b)) {
        if (valeur != nullptr) *valeur = b;
        return true;
      }
      if (!nul()) return false;
      if (valeur != nullptr) *valeur = nullptr;
      return true;
    }
    default: return false;
  }
}

bool LecteurJson::valeur(Json& valeur, int ouverts) {
  const Genre genre = genre_suivant();
  if (genre != Genre::Objet && genre != Genre::Tableau) return scalaire(&valeur);
  if (ouverts >= profondeur_max) return false;
  ++p_;
  if (genre == Genre::Objet) {
    valeur = Json::object();
    auto& objet = valeur.get_ref<Json::object_t&>();
    // A key given twice keeps its later value.
    return membres([&](const std::string& cle) {
      // Keys often come in order: then the new member goes last without a
      // search. The value is read in place; a key met again is read anew.
      const auto place = objet.empty() || objet.rbegin()->first < cle
                             ? objet.emplace_hint(objet.end(), cle, nullptr)
                             : objet.try_emplace(cle).first;
      return this->valeur(place->second, ouverts + 1);
    });
  }
  valeur = Json::array();
  auto& tableau = valeur.get_ref<Json::array_t&>();
  return elements([&](std::size_t) {
    tableau.emplace_back();
    return this->valeur(tableau.back(), ouverts + 1);
  });
}

// Iterative, so that a skipped value nested a million levels deep costs a
// byte per level and no stack.
bool LecteurJson::sauter() {
  std::vector<bool> pile;  // true for an object
  const auto cle = [&] { return chaine_brute(nullptr) && prendre(':'); };
  for (;;) {
    const Genre genre = genre_suivant();
    if (genre == Genre::Objet || genre == Genre::Tableau) {
      ++p_;
      const bool objet = genre == Genre::Objet;
      if (prendre(objet ? '}' : ']')) {
        if (pile.empty()) return true;
      } else {
        pile.push_back(objet);
        if (objet && !cle()) return false;
        continue;
      }
    } else if (!scalaire(nullptr)) {
      return false;
    }
    // A value is complete: close what ends here, or go on with the next one.
    for (;;) {
      if (pile.empty()) return true;
      if (prendre(',')) {
        if (pile.back() && !cle()) return false;
        break;
      }
      if (!prendre(pile.back() ? '}' : ']')) return false;
      pile.pop_back();
    }
  }
}

std::optional<Json> lire_json(std::string_view texte) {
  LecteurJson lecteur(texte);
  Json valeur;
  if (!lecteur.valeur(valeur, 0) || !lecteur.termine()) return std::nullopt;
  return valeur;
}
