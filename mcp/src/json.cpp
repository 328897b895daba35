#include "json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "utf8.hpp"

// ---- Bytes eight at a time ----

namespace {

constexpr std::uint64_t octets(unsigned char o) { return 0x0101010101010101ull * o; }

std::uint64_t mot(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The high bit of each byte of `w` that is zero; a byte above a marked one may
// be marked wrongly, never one below it.
constexpr std::uint64_t nuls(std::uint64_t w) { return (w - octets(0x01)) & ~w & octets(0x80); }

// Marks the quotation marks, backslashes and control bytes: the bytes that a
// JSON string escapes; the lowest mark is exact.
constexpr std::uint64_t a_echapper(std::uint64_t w) {
  return ((w - octets(0x20)) & ~w & octets(0x80)) | nuls(w ^ octets('"')) |
         nuls(w ^ octets('\\'));
}

// The same, and the bytes of non-ASCII characters, which the reader checks.
constexpr std::uint64_t speciaux(std::uint64_t w) { return (w & octets(0x80)) | a_echapper(w); }

// Where the first marked byte of the eight at `p` lies, or 8.
template <class Marque>
std::size_t premier_marque(const char* p, Marque marque) {
  const std::uint64_t m = marque(mot(p));
  return m == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(m)) / 8;
}

// Where the string whose body starts at `p` ends (its closing quote, or
// `fin`), and whether an escape stands before.
struct FinDeChaine {
  const char* guillemet;
  bool echappee;
};

FinDeChaine fin_de_chaine(const char* p, const char* fin) {
  const auto marque = [](std::uint64_t w) {
    return nuls(w ^ octets('"')) | nuls(w ^ octets('\\'));
  };
  bool echappee = false;
  for (;;) {
    while (fin - p >= 8) {
      const std::size_t k = premier_marque(p, marque);
      p += k;
      if (k < 8) break;
    }
    while (p < fin && *p != '"' && *p != '\\') ++p;
    if (p >= fin) return {fin, echappee};
    if (*p == '"') return {p, echappee};
    echappee = true;
    p += 2;  // the backslash and the byte it escapes
  }
}

int chiffre_hexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The escape whose backslash stands just before `p`: its code point, `p` moved
// past it; false when it is not one of JSON's (a lone surrogate included).
bool lire_echappement(const char*& p, const char* fin, char32_t& point) {
  if (p == fin) return false;
  switch (const char c = *p++) {
    case '"': case '\\': case '/': point = static_cast<char32_t>(c); return true;
    case 'b': point = 0x08; return true;
    case 'f': point = 0x0C; return true;
    case 'n': point = 0x0A; return true;
    case 'r': point = 0x0D; return true;
    case 't': point = 0x09; return true;
    case 'u': break;
    default: return false;
  }
  const auto quatre = [&](char32_t& u) {
    if (fin - p < 4) return false;
    u = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = chiffre_hexa(*p++);
      if (h < 0) return false;
      u = (u << 4) | static_cast<char32_t>(h);
    }
    return true;
  };
  if (!quatre(point) || (point >= 0xDC00 && point <= 0xDFFF)) return false;
  if (point < 0xD800 || point > 0xDBFF) return true;
  char32_t bas;
  if (fin - p < 2 || p[0] != '\\' || p[1] != 'u') return false;
  p += 2;
  if (!quatre(bas) || bas < 0xDC00 || bas > 0xDFFF) return false;
  point = 0x10000 + ((point - 0xD800) << 10) + (bas - 0xDC00);
  return true;
}

}  // namespace

// ---- Writing ----

namespace {

// Shortest decimal that reads back as the same double, in the plain form
// ("100.0", "0.001") for moderate exponents and "1e16" / "1.5e-7" beyond.
void ecrire_double(std::string& sortie, double x) {
  if (!std::isfinite(x)) {
    sortie += "null";
    return;
  }
  char sci[32];
  const auto r = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
  std::string_view s(sci, static_cast<size_t>(r.ptr - sci));
  if (s.front() == '-') {
    sortie += '-';
    s.remove_prefix(1);
  }
  const size_t e = s.find('e');
  char tampon[24];  // at most 17 significant digits
  int n = 0;
  for (char c : s.substr(0, e))
    if (c != '.') tampon[n++] = c;
  const std::string_view chiffres(tampon, static_cast<size_t>(n));
  const bool exposant_negatif = s[e + 1] == '-';
  int exposant = 0;
  std::from_chars(s.data() + e + 2, s.data() + s.size(), exposant);
  if (exposant_negatif) exposant = -exposant;
  const int point = exposant + 1;  // digits before the decimal point
  if (n <= point && point <= 16) {
    sortie += chiffres;
    sortie.append(static_cast<size_t>(point - n), '0');
    sortie += ".0";
  } else if (0 < point && point <= 16) {
    sortie += chiffres.substr(0, static_cast<size_t>(point));
    sortie += '.';
    sortie += chiffres.substr(static_cast<size_t>(point));
  } else if (-5 < point && point <= 0) {
    sortie += "0.";
    sortie.append(static_cast<size_t>(-point), '0');
    sortie += chiffres;
  } else {
    sortie += chiffres[0];
    if (n > 1) {
      sortie += '.';
      sortie += chiffres.substr(1);
    }
    sortie += 'e';
    char e10[8];
    const auto f = std::to_chars(e10, e10 + sizeof e10, exposant);
    sortie.append(e10, f.ptr);
  }
}

template <class Entier>
void ecrire_entier(std::string& sortie, Entier n) {
  char tampon[24];
  const auto r = std::to_chars(tampon, tampon + sizeof tampon, n);
  sortie.append(tampon, r.ptr);
}

void ecrire_nombre(std::string& sortie, const Nombre& n) {
  if (const auto* u = std::get_if<std::uint64_t>(&n))
    ecrire_entier(sortie, *u);
  else if (const auto* i = std::get_if<std::int64_t>(&n))
    ecrire_entier(sortie, *i);
  else
    ecrire_double(sortie, std::get<double>(n));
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

// The layout of arrays and objects, compact or pretty, for both writers.
class Mise {
 public:
  Mise(std::string& sortie, bool joli) : sortie(sortie), joli_(joli) {}

  void ouvrir(char c) {
    sortie += c;
    ++niveau_;
  }
  // Before each member or element.
  void suivant(bool premier) {
    if (!premier) sortie += ',';
    ligne();
  }
  void apres_cle() { sortie += joli_ ? ": " : ":"; }
  void fermer(char c) {
    --niveau_;
    ligne();
    sortie += c;
  }

  std::string& sortie;

 private:
  void ligne() {
    if (!joli_) return;
    sortie += '\n';
    sortie.append(niveau_ * 2, ' ');
  }

  bool joli_;
  std::size_t niveau_ = 0;
};

void ecrire_arbre(Mise& mise, const Json& v) {
  if (!v.is_object() && !v.is_array()) {
    ecrire_scalaire(mise.sortie, v);
    return;
  }
  const bool objet = v.is_object();
  if (v.empty()) {
    mise.sortie += objet ? "{}" : "[]";
    return;
  }
  mise.ouvrir(objet ? '{' : '[');
  bool premier = true;
  for (auto it = v.begin(); it != v.end(); ++it) {
    mise.suivant(premier);
    premier = false;
    if (objet) {
      ecrire_chaine(mise.sortie, it.key());
      mise.apres_cle();
    }
    ecrire_arbre(mise, *it);
  }
  mise.fermer(objet ? '}' : ']');
}

// Writes a checked JSON text in the canonical form, straight from its bytes.
// Each object's members are gathered (key and where the value starts), sorted
// by key and written in that order; a first pass notes where every array or
// object that is a member's value ends, so that gathering never reads a value
// twice. Open arrays and objects are frames on a stack of our own: no depth
// reaches the call stack.
class Canonique {
 public:
  Canonique(std::string_view texte, Mise& mise)
      : t_(texte.data()), n_(pos(texte.size())), mise_(mise) {}

  void ecrire() {
    indexer();
    valeur(0);
    while (!pile_.empty()) {
      const std::size_t haut = pile_.size() - 1;
      Cadre& c = pile_[haut];
      if (c.objet) {
        if (c.suite == c.fin) {
          fermer();
          continue;
        }
        const Membre m = membres_[c.suite++];
        mise_.suivant(std::exchange(c.premier, false));
        ecrire_cle(m);
        mise_.apres_cle();
        valeur(m.valeur);
      } else {
        Pos p = blancs(c.suite);
        if (t_[p] == ']') {
          c.fin_texte = p + 1;
          fermer();
          continue;
        }
        if (t_[p] == ',') p = blancs(p + 1);
        mise_.suivant(std::exchange(c.premier, false));
        // An array or object ahead tells where it ends once it is closed.
        if (const Pos fin = valeur(p); fin != aucune) pile_[haut].suite = fin;
      }
    }
  }

 private:
  using Pos = std::uint32_t;
  static constexpr Pos aucune = UINT32_MAX;

  static Pos pos(std::size_t n) { return static_cast<Pos>(n); }

  struct Membre {
    Pos cle;          // the key's body, after its quote
    Pos taille_cle;   // of the body, or of the decoded key
    Pos decodee;      // the key with its escapes resolved, in cles_; aucune when it has none
    Pos valeur;
  };
  // An array or object that is a member's value: where it starts and ends.
  struct Etendue {
    Pos debut, fin;
  };
  struct Cadre {
    bool objet;
    bool premier = true;
    Pos suite;          // arrays: where the next element is looked for; objects: next in membres_
    Pos fin = 0;        // objects: one past their last member in membres_
    Pos membres = 0;    // objects: their first member in membres_, and their keys in cles_
    Pos cles = 0;
    Pos fin_texte = 0;  // one past the closing bracket
  };

  Pos blancs(Pos p) const {
    while (p < n_ && (t_[p] == ' ' || t_[p] == '\t' || t_[p] == '\n' || t_[p] == '\r')) ++p;
    return p;
  }

  // The closing quote of the string whose body starts at `p`.
  Pos fin_chaine(Pos p, bool* echappee = nullptr) const {
    const FinDeChaine f = fin_de_chaine(t_ + p, t_ + n_);
    if (echappee != nullptr) *echappee = f.echappee;
    return pos(f.guillemet - t_);
  }

  // One past the number or literal at `p`.
  Pos fin_mot(Pos p) const {
    const auto dedans = [](char c) {
      return c != ',' && c != ']' && c != '}' && c != ' ' && c != '\t' && c != '\n' && c != '\r';
    };
    while (p < n_ && dedans(t_[p])) ++p;
    return p;
  }

  void indexer() {
    std::vector<Pos> ouverts;  // for each open array or object: its place in etendues_, or aucune
    bool valeur_de_membre = false;
    for (Pos p = 0; p < n_; ++p) {
      switch (t_[p]) {
        case '"':
          p = fin_chaine(p + 1);
          valeur_de_membre = false;
          break;
        case ':': valeur_de_membre = true; break;
        case '{':
        case '[':
          ouverts.push_back(valeur_de_membre ? pos(etendues_.size()) : aucune);
          if (valeur_de_membre) etendues_.push_back({p, 0});
          valeur_de_membre = false;
          break;
        case '}':
        case ']':
          if (!ouverts.empty()) {
            if (ouverts.back() != aucune) etendues_[ouverts.back()].fin = p + 1;
            ouverts.pop_back();
          }
          valeur_de_membre = false;
          break;
        case ' ':
        case '\t':
        case '\n':
        case '\r': break;
        default: valeur_de_membre = false;
      }
    }
  }

  Pos fin_de_valeur(Pos p) const {
    if (t_[p] == '"') return fin_chaine(p + 1) + 1;
    if (t_[p] != '{' && t_[p] != '[') return fin_mot(p);
    const auto e = std::lower_bound(etendues_.begin(), etendues_.end(), p,
                                    [](const Etendue& e, Pos p) { return e.debut < p; });
    return e->fin;
  }

  // The body of the string at `p` (its opening quote) with its escapes
  // resolved, into decodee_; the other bytes are taken as they stand.
  void decoder(Pos p, Pos fin) {
    decodee_.clear();
    const char* q = t_ + p + 1;
    const char* const fin_corps = t_ + fin - 1;
    for (;;) {
      const void* b = std::memchr(q, '\\', static_cast<std::size_t>(fin_corps - q));
      if (b == nullptr) break;
      decodee_.append(q, static_cast<const char*>(b));
      q = static_cast<const char*>(b) + 1;
      char32_t point;
      if (!lire_echappement(q, fin_corps, point)) break;  // never so in a checked text
      ajouter_utf8(decodee_, point);
    }
    decodee_.append(q, fin_corps);
  }

  std::string_view cle(const Membre& m) const {
    return m.decodee == aucune ? std::string_view(t_ + m.cle, m.taille_cle)
                               : std::string_view(cles_.data() + m.decodee, m.taille_cle);
  }

  // Written like any string (see chaine).
  void ecrire_cle(const Membre& m) {
    if (m.decodee != aucune)
      ecrire_chaine(mise_.sortie, cle(m));
    else
      mise_.sortie.append(t_ + m.cle - 1, m.taille_cle + 2);
  }

  // The value at `p`: written when it is a scalar or empty, and then one past
  // it is returned; an array or object with something inside opens a frame.
  Pos valeur(Pos p) {
    switch (t_[p]) {
      case '{': return objet(p);
      case '[': return tableau(p);
      case '"': return chaine(p);
      case 't':
      case 'n':
        mise_.sortie.append(t_ + p, 4);
        return p + 4;
      case 'f':
        mise_.sortie.append(t_ + p, 5);
        return p + 5;
      default: {
        const Pos fin = fin_mot(p);
        const auto n = valeur_de_nombre(std::string_view(t_ + p, fin - p));
        if (n)
          ecrire_nombre(mise_.sortie, *n);
        else
          mise_.sortie += "null";  // never so in a checked text
        return fin;
      }
    }
  }

  // A string without escapes holds no byte that the relay's form escapes: its
  // bytes are already that form.
  Pos chaine(Pos p) {
    bool echappee;
    const Pos fin = fin_chaine(p + 1, &echappee) + 1;
    if (echappee) {
      decoder(p, fin);
      ecrire_chaine(mise_.sortie, decodee_);
    } else {
      mise_.sortie.append(t_ + p, fin - p);
    }
    return fin;
  }

  Pos tableau(Pos p) {
    const Pos q = blancs(p + 1);
    if (t_[q] == ']') {
      mise_.sortie += "[]";
      return q + 1;
    }
    mise_.ouvrir('[');
    pile_.push_back(Cadre{.objet = false, .suite = p + 1});
    return aucune;
  }

  Pos objet(Pos p) {
    const Pos membres = pos(membres_.size()), cles = pos(cles_.size());
    const Pos fin_texte = rassembler(p);
    if (membres_.size() == membres) {
      mise_.sortie += "{}";
      return fin_texte;
    }
    trier(membres);
    mise_.ouvrir('{');
    pile_.push_back(Cadre{.objet = true, .suite = membres, .fin = pos(membres_.size()),
                          .membres = membres, .cles = cles, .fin_texte = fin_texte});
    return aucune;
  }

  // Notes the members of the object at `p`; one past its closing brace.
  Pos rassembler(Pos p) {
    p = blancs(p + 1);
    if (t_[p] == '}') return p + 1;
    for (;;) {
      bool echappee;
      const Pos fin_cle = fin_chaine(p + 1, &echappee);
      Membre m{p + 1, fin_cle - p - 1, aucune, 0};
      if (echappee) {
        decoder(p, fin_cle + 1);
        m.decodee = pos(cles_.size());
        m.taille_cle = pos(decodee_.size());
        cles_ += decodee_;
      }
      p = blancs(blancs(fin_cle + 1) + 1);  // past the colon
      m.valeur = p;
      membres_.push_back(m);
      p = blancs(fin_de_valeur(p));
      if (t_[p] == '}') return p + 1;
      p = blancs(p + 1);  // past the comma
    }
  }

  // Sorts the members from `debut` by key and keeps, of a key given more than
  // once, its last member.
  void trier(Pos debut) {
    const auto premier = membres_.begin() + debut;
    const auto avant = [this](const Membre& a, const Membre& b) {
      const int c = cle(a).compare(cle(b));
      return c < 0 || (c == 0 && a.valeur < b.valeur);
    };
    if (!std::is_sorted(premier, membres_.end(), avant)) std::sort(premier, membres_.end(), avant);
    auto garde = premier;
    for (auto it = premier; it != membres_.end(); ++it)
      if (it + 1 == membres_.end() || cle(it[1]) != cle(*it)) *garde++ = *it;
    membres_.erase(garde, membres_.end());
  }

  void fermer() {
    const Cadre c = pile_.back();
    pile_.pop_back();
    mise_.fermer(c.objet ? '}' : ']');
    if (c.objet) {
      membres_.resize(c.membres);
      cles_.resize(c.cles);
    }
    if (!pile_.empty() && !pile_.back().objet) pile_.back().suite = c.fin_texte;
  }

  const char* t_;
  Pos n_;
  Mise& mise_;
  std::vector<Etendue> etendues_;  // in the order they open, so by where they start
  std::vector<Cadre> pile_;
  std::vector<Membre> membres_;    // of the objects open, each object's together
  std::string cles_;
  std::string decodee_;
};

}  // namespace

void ecrire_chaine(std::string& sortie, std::string_view texte) {
  static constexpr char hex[] = "0123456789abcdef";
  sortie += '"';
  const char* p = texte.data();
  const char* const fin = p + texte.size();
  const char* suite = p;  // bytes from here on pass unchanged
  for (;;) {
    while (fin - p >= 8) {
      const std::size_t k = premier_marque(p, a_echapper);
      p += k;
      if (k < 8) break;
    }
    if (p == fin) break;
    const auto octet = static_cast<unsigned char>(*p);
    if (octet != '"' && octet != '\\' && octet >= 0x20) {
      ++p;
      continue;
    }
    sortie.append(suite, p);
    switch (octet) {
      case '"': sortie += "\\\""; break;
      case '\\': sortie += "\\\\"; break;
      case 0x08: sortie += "\\b"; break;
      case 0x09: sortie += "\\t"; break;
      case 0x0A: sortie += "\\n"; break;
      case 0x0C: sortie += "\\f"; break;
      case 0x0D: sortie += "\\r"; break;
      default:
        sortie += "\\u00";
        sortie += hex[octet >> 4];
        sortie += hex[octet & 0xF];
    }
    suite = ++p;
  }
  sortie.append(suite, fin);
  sortie += '"';
}

void ecrire_compact(std::string& sortie, const Json& valeur) {
  Mise mise(sortie, false);
  ecrire_arbre(mise, valeur);
}

void ecrire_joli(std::string& sortie, const Json& valeur) {
  Mise mise(sortie, true);
  ecrire_arbre(mise, valeur);
}

void ecrire_compact(std::string& sortie, const TexteJson& valeur) {
  Mise mise(sortie, false);
  Canonique(valeur.texte_, mise).ecrire();
}

void ecrire_joli(std::string& sortie, const TexteJson& valeur) {
  Mise mise(sortie, true);
  Canonique(valeur.texte_, mise).ecrire();
}

std::string en_compact(const Json& valeur) {
  std::string sortie;
  ecrire_compact(sortie, valeur);
  return sortie;
}

std::string en_compact(const TexteJson& valeur) {
  std::string sortie;
  ecrire_compact(sortie, valeur);
  return sortie;
}

std::string en_joli(const Json& valeur) {
  std::string sortie;
  ecrire_joli(sortie, valeur);
  return sortie;
}

std::string en_joli(const TexteJson& valeur) {
  std::string sortie;
  ecrire_joli(sortie, valeur);
  return sortie;
}

TexteJson::TexteJson(const Json& valeur) : texte_(en_compact(valeur)) {
  if (texte_.size() > taille_max) throw std::length_error("TexteJson");
}

bool TexteJson::est_entier() const {
  if (texte_.front() != '-' && (texte_.front() < '0' || texte_.front() > '9')) return false;
  const auto n = valeur_de_nombre(texte_);
  return n && !std::holds_alternative<double>(*n);
}

std::optional<std::string> TexteJson::chaine() const {
  return lire_chaine(texte_);
}

// ---- Reading ----

namespace {

bool est_chiffre(char c) { return c >= '0' && c <= '9'; }

constexpr std::size_t grand_texte = 4096;

}  // namespace

std::optional<Nombre> valeur_de_nombre(std::string_view jeton) {
  const char* debut = jeton.data();
  const char* fin = debut + jeton.size();
  const bool entier = std::none_of(jeton.begin(), jeton.end(),
                                   [](char c) { return c == '.' || c == 'e' || c == 'E'; });
  if (entier) {
    if (jeton.front() == '-') {
      std::int64_t n;
      const auto r = std::from_chars(debut, fin, n);
      if (r.ec == std::errc{} && r.ptr == fin) return n;
    } else {
      std::uint64_t n;
      const auto r = std::from_chars(debut, fin, n);
      if (r.ec == std::errc{} && r.ptr == fin) return n;
    }
  }
  double x;
  const auto r = std::from_chars(debut, fin, x);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large is out of range; too small rounds towards zero, as strtod does.
    const std::string copie(jeton);
    x = std::strtod(copie.c_str(), nullptr);
    if (!std::isfinite(x)) return std::nullopt;
  } else if (r.ec != std::errc{} || r.ptr != fin) {
    return std::nullopt;
  }
  return x;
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
      const char* fin = fin_de_chaine(run, fin_).guillemet;
      texte->reserve(texte->size() + static_cast<std::size_t>(fin - run));
    }
    texte->append(run, n);
  };
  for (;;) {
    while (fin_ - p_ >= 8) {
      const std::size_t k = premier_marque(p_, speciaux);
      p_ += k;
      if (k < 8) break;
    }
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
    ++p_;
    char32_t point;
    if (!lire_echappement(p_, fin_, point)) return false;
    if (texte != nullptr) ajouter_utf8(*texte, point);
    run = p_;
  }
}

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool LecteurJson::nombre(std::string_view& jeton, bool& entier) {
  blancs();
  const char* debut = p_;
  const auto chiffres = [&] {
    const char* d = p_;
    while (p_ != fin_ && est_chiffre(*p_)) ++p_;
    return p_ != d;
  };
  if (p_ != fin_ && *p_ == '-') ++p_;
  if (p_ == fin_ || !est_chiffre(*p_)) return false;
  if (*p_ == '0')
    ++p_;
  else
    chiffres();
  entier = true;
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
  jeton = std::string_view(debut, static_cast<std::size_t>(p_ - debut));
  return true;
}

bool LecteurJson::scalaire(Json* valeur, bool tenu) {
  switch (genre_suivant()) {
    case Genre::Chaine: {
      if (valeur == nullptr) return chaine_brute(nullptr);
      *valeur = Json::value_t::string;
      return chaine_brute(&valeur->get_ref<std::string&>());
    }
    case Genre::Nombre: {
      std::string_view jeton;
      bool entier;
      if (!nombre(jeton, entier)) return false;
      // A skipped number need only be well-formed: its range matters to a value held.
      if (!tenu) return true;
      // An integer of up to 308 digits is below a double's largest.
      if (valeur == nullptr && entier && jeton.size() - (jeton.front() == '-') <= 308) return true;
      const auto n = valeur_de_nombre(jeton);
      if (!n) return false;
      if (valeur != nullptr) std::visit([&](auto x) { *valeur = x; }, *n);
      return true;
    }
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
  if (genre != Genre::Objet && genre != Genre::Tableau) return scalaire(&valeur, true);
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

std::optional<TexteJson> LecteurJson::texte_json(int ouverts) {
  const auto texte = texte_verifie(ouverts);
  if (!texte || texte->size() > TexteJson::taille_max) return std::nullopt;
  return TexteJson(*texte);
}

std::optional<std::string_view> LecteurJson::texte_verifie(int ouverts) {
  blancs();
  const char* debut = p_;
  if (!verifier(ouverts)) return std::nullopt;
  return std::string_view(debut, static_cast<std::size_t>(p_ - debut));
}

bool LecteurJson::verifier(int ouverts) {
  return parcourir(static_cast<std::size_t>(std::max(profondeur_max - ouverts, 0)), true);
}

bool LecteurJson::sauter() { return parcourir(SIZE_MAX, false); }

// Iterative, so that a skipped value nested a million levels deep costs a
// byte per level and no stack.
bool LecteurJson::parcourir(std::size_t borne, bool tenu) {
  std::string pile;  // the closing bracket of each array or object open
  const auto cle = [&] { return chaine_brute(nullptr) && prendre(':'); };
  for (;;) {
    const Genre genre = genre_suivant();
    if (genre == Genre::Objet || genre == Genre::Tableau) {
      if (pile.size() >= borne) return false;
      ++p_;
      const char fermeture = genre == Genre::Objet ? '}' : ']';
      if (prendre(fermeture)) {
        if (pile.empty()) return true;
      } else {
        pile += fermeture;
        if (fermeture == '}' && !cle()) return false;
        continue;
      }
    } else if (!scalaire(nullptr, tenu)) {
      return false;
    }
    // A value is complete: close what ends here, or go on with the next one.
    for (;;) {
      if (pile.empty()) return true;
      if (prendre(',')) {
        if (pile.back() == '}' && !cle()) return false;
        break;
      }
      if (!prendre(pile.back())) return false;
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

std::optional<TexteJson> lire_texte_json(std::string_view texte) {
  LecteurJson lecteur(texte);
  auto valeur = lecteur.texte_json(0);
  if (!valeur || !lecteur.termine()) return std::nullopt;
  return valeur;
}

std::optional<std::string> lire_chaine(std::string_view texte) {
  LecteurJson lecteur(texte);
  std::string chaine;
  if (lecteur.genre_suivant() != LecteurJson::Genre::Chaine || !lecteur.chaine(chaine) ||
      !lecteur.termine())
    return std::nullopt;
  return chaine;
}
