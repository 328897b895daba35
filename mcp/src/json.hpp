// The relay's JSON: one writer for every byte the relay emits, compact for the
// socket and pretty for the command line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The relay's JSON value: objects keep their keys in byte order, numbers keep
// unsigned, signed and double apart.
using Json = nlohmann::json;

// Appends `texte` as a JSON string: only the quotation mark, the backslash and
// the bytes 0x00-0x1F are escaped; every other byte passes unchanged.
void ecrire_chaine(std::string& sortie, std::string_view texte);

// Appends `valeur` without any white space.
void ecrire_compact(std::string& sortie, const Json& valeur);

// Appends `valeur` in the pretty form: one member or element per line,
// two spaces per level, ": " after keys, "{}" and "[]" when empty.
void ecrire_joli(std::string& sortie, const Json& valeur);

std::string en_compact(const Json& valeur);
std::string en_joli(const Json& valeur);

// The relay's JSON reading: strict RFC 8259 over one buffer, in one pass. It
// serves the arguments of `appel` and the desktop application's replies; the
// reply decoder drives it member by member, so it reads records without
// building a value first.
class LecteurJson {
 public:
  // Most arrays and objects open at once, the outermost counting as the first.
  static constexpr int profondeur_max = 127;

  enum class Genre : unsigned char { Objet, Tableau, Chaine, Nombre, Litteral, Aucun };

  explicit LecteurJson(std::string_view texte)
      : p_(texte.data()), fin_(texte.data() + texte.size()) {}

  // The kind of the next value, after white space, without taking it.
  Genre genre_suivant();
  // Takes `c` after white space; false when another byte stands there.
  bool prendre(char c);
  // True when only white space is left.
  bool termine();

  bool chaine(std::string& texte);
  bool booleen(bool& valeur);
  // Takes null; false (and nothing taken) when another value stands there.
  bool nul();
  // Any value; `ouverts` arrays and objects are already open around it.
  bool valeur(Json& valeur, int ouverts);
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
  void blancs();
  bool litteral(std::string_view mot);
  bool chaine_brute(std::string* texte);
  bool nombre(Json* valeur);
  bool scalaire(Json* valeur);

  const char* p_;
  const char* fin_;
};

// The whole of `texte` as one JSON value of at most 127 levels, with only white
// space around it; nothing when it cannot be read.
std::optional<Json> lire_json(std::string_view texte);
