// The relay's JSON: one writer for every byte the relay emits, compact for the
// socket and pretty for the command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

// The relay's JSON value: objects keep their keys in byte order, numbers keep
// unsigned, signed and double apart.
using Json = nlohmann::json;

// A number as the relay holds it: integers that fit stay integers (unsigned,
// or signed when negative), every other number is a double.
using Nombre = std::variant<std::uint64_t, std::int64_t, double>;

// The value of a well-formed JSON number; none beyond a double's range (one
// too small rounds towards zero, as strtod does).
std::optional<Nombre> valeur_de_nombre(std::string_view jeton);

// A JSON value held as text: the text it was read from, checked as a held
// value is (at most 127 levels in all, numbers within range), or the compact
// text of a `Json`. Its cost follows its bytes, however many members it has.
// It is written in the same canonical form as a `Json`: keys in byte order, a
// key given twice keeping its later value, numbers and strings in the
// relay's form.
class TexteJson {
 public:
  // The longest text held; replies are far shorter (24 MiB).
  static constexpr std::size_t taille_max = UINT32_MAX - 1;

  // The compact text of `valeur`; throws std::length_error beyond taille_max.
  explicit TexteJson(const Json& valeur);

  // Of its text, as read: its compact form may be shorter.
  std::size_t taille() const { return texte_.size(); }
  bool est_objet() const { return texte_.front() == '{'; }
  bool est_chaine() const { return texte_.front() == '"'; }
  bool est_nul() const { return texte_.front() == 'n'; }
  // A number that the relay holds as an integer (unsigned, or signed when negative).
  bool est_entier() const;
  // A string's text, its escapes resolved; nothing for any other value.
  std::optional<std::string> chaine() const;

 private:
  friend class LecteurJson;
  friend void ecrire_compact(std::string& sortie, const TexteJson& valeur);
  friend void ecrire_joli(std::string& sortie, const TexteJson& valeur);
  explicit TexteJson(std::string_view texte) : texte_(texte) {}

  std::string texte_;  // one value, with no white space around it
};

// Appends `texte` as a JSON string: only the quotation mark, the backslash and
// the bytes 0x00-0x1F are escaped; every other byte passes unchanged.
void ecrire_chaine(std::string& sortie, std::string_view texte);

// Appends `valeur` without any white space.
void ecrire_compact(std::string& sortie, const Json& valeur);
void ecrire_compact(std::string& sortie, const TexteJson& valeur);

// Appends `valeur` in the pretty form: one member or element per line,
// two spaces per level, ": " after keys, "{}" and "[]" when empty.
void ecrire_joli(std::string& sortie, const Json& valeur);
void ecrire_joli(std::string& sortie, const TexteJson& valeur);

std::string en_compact(const Json& valeur);
std::string en_compact(const TexteJson& valeur);
std::string en_joli(const Json& valeur);
std::string en_joli(const TexteJson& valeur);

// The relay's JSON reading: strict RFC 8259 over one buffer, in one pass. It
// serves the arguments of `appel`, the desktop application's replies and the
// MCP client's lines; the reply and line decoders drive it member by member,
// so that they read records without building a value first.
class LecteurJson {
 public:
  // Most arrays and objects open at once, the outermost counting as the first.
  static constexpr int profondeur_max = 127;

  enum class Genre : unsigned char { Objet, Tableau, Chaine, Nombre, Litteral, Aucun };

  explicit LecteurJson(std::string_view texte)
      : p_(texte.data()), fin_(texte.data() + texte.size()) {}

  // The kind of the next value, after white space, without taking it.
  Genre genre_suivant() {
    blancs();
    if (p_ == fin_) return Genre::Aucun;
    switch (*p_) {
      case '{': return Genre::Objet;
      case '[': return Genre::Tableau;
      case '"': return Genre::Chaine;
      case 't':
      case 'f':
      case 'n': return Genre::Litteral;
      default: return *p_ == '-' || (*p_ >= '0' && *p_ <= '9') ? Genre::Nombre : Genre::Aucun;
    }
  }
  // Takes `c` after white space; false when another byte stands there.
  bool prendre(char c) {
    blancs();
    if (p_ == fin_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  // True when only white space is left.
  bool termine() {
    blancs();
    return p_ == fin_;
  }

  bool chaine(std::string& texte);
  bool booleen(bool& valeur);
  // Takes null; false (and nothing taken) when another value stands there.
  bool nul();
  // Any value; `ouverts` arrays and objects are already open around it.
  bool valeur(Json& valeur, int ouverts);
  // The same, kept as its text.
  std::optional<TexteJson> texte_json(int ouverts);
  // The same, as a view of the text read.
  std::optional<std::string_view> texte_verifie(int ouverts);
  // Checks a value as `valeur` would read it, and keeps nothing.
  bool verifier(int ouverts);
  // Checks that a value is well-formed and drops it, however deep it is.
  bool sauter();

  // After "{": calls `membre(cle)` for each member, which must take the value.
  template <class F>
  bool membres(F&& membre) {
    if (prendre('}')) return true;
    std::string cle;
    do {
      if (!chaine(cle) || !prendre(':') || !membre(cle)) return false;
    } while (prendre(','));
    return prendre('}');
  }

  // After "[": calls `element(rang)` for each element, which must take it.
  template <class F>
  bool elements(F&& element) {
    if (prendre(']')) return true;
    std::size_t rang = 0;
    do {
      if (!element(rang++)) return false;
    } while (prendre(','));
    return prendre(']');
  }

 private:
  // The small readers above are inline: the reply decoder calls them for
  // every token.
  void blancs() {
    while (p_ != fin_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }
  bool litteral(std::string_view mot);
  bool chaine_brute(std::string* texte);
  // `entier`: without fraction or exponent.
  bool nombre(std::string_view& jeton, bool& entier);
  // A scalar held in `valeur`, or dropped; `tenu`: its number must fit a double.
  bool scalaire(Json* valeur, bool tenu);
  // Walks a value without keeping it: no more than `borne` arrays and objects
  // open inside it, numbers checked when `tenu`.
  bool parcourir(std::size_t borne, bool tenu);

  const char* p_;
  const char* fin_;
};

// The whole of `texte` as one JSON value of at most 127 levels, with only white
// space around it; nothing when it cannot be read.
std::optional<Json> lire_json(std::string_view texte);
std::optional<TexteJson> lire_texte_json(std::string_view texte);
// The text of the JSON string that is all of `texte`; nothing for any other value.
std::optional<std::string> lire_chaine(std::string_view texte);
