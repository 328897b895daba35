// libFuzzer target: any bytes as a reply line. Besides crashes and leaks it
// checks that the strict reader never accepts a text that nlohmann's own
// parser refuses, which would make it laxer than RFC 8259.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  const std::string_view ligne(reinterpret_cast<const char*>(donnees), taille);
  const bool lue = lire_reponse(ligne).has_value();
  if (lue && !Json::accept(ligne) && refus_de_syntaxe(ligne)) __builtin_trap();
  if (lire_json(ligne) && !Json::accept(ligne)) __builtin_trap();
  return 0;
}
