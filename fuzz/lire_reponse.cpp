// libFuzzer target: any bytes as a reply line, and as one JSON value. Besides
// crashes and leaks it checks that
// - the strict reader never accepts a text that nlohmann's own parser refuses,
//   which would make it laxer than RFC 8259;
// - a value held as its text (TexteJson) is read like a Json and written byte
//   for byte as that Json, compact and pretty;
// - a reply's structure is written as the Json that nlohmann reads from the
//   same line at the same place.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json.hpp"
#include "reponse.hpp"

namespace {

// nlohmann refuses a number beyond a double's range anywhere, where a skipped
// member of a reply need only be well-formed: only other refusals count.
bool refus_de_syntaxe(std::string_view texte) {
  try {
    (void)Json::parse(texte);
    return false;
  } catch (const Json::out_of_range&) {
    return false;
  } catch (const Json::exception&) {
    return true;
  }
}

void exiger(bool vrai) {
  if (!vrai) __builtin_trap();
}

void comparer(const TexteJson& brut, const Json& arbre) {
  exiger(en_compact(brut) == en_compact(arbre));
  exiger(en_joli(brut) == en_joli(arbre));
  exiger(brut.est_objet() == arbre.is_object());
}

// The structure of an accepted reply, as nlohmann reads the line; nothing
// when nlohmann refuses a number elsewhere in it.
std::optional<Json> structure_selon_nlohmann(std::string_view ligne) {
  try {
    const Json reponse = Json::parse(ligne);
    const Json& resultat = reponse.is_object() ? reponse.at("resultat") : reponse.at(4);
    return resultat.is_object() ? resultat.at("structure") : resultat.at(2);
  } catch (const Json::out_of_range&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  const std::string_view ligne(reinterpret_cast<const char*>(donnees), taille);
  const auto reponse = lire_reponse(ligne);
  if (reponse && !Json::accept(ligne)) exiger(!refus_de_syntaxe(ligne));
  if (reponse && reponse->resultat && reponse->resultat->structure) {
    if (const auto attendue = structure_selon_nlohmann(ligne))
      comparer(*reponse->resultat->structure, *attendue);
  }

  const auto arbre = lire_json(ligne);
  const auto brut = lire_texte_json(ligne);
  exiger(arbre.has_value() == brut.has_value());
  if (arbre) {
    exiger(Json::accept(ligne));
    comparer(*brut, *arbre);
    comparer(TexteJson(*arbre), *arbre);
  }
  return 0;
}
