/*
 * Turns the desktop application's replies into what the MCP client receives: tool records and tool
 * results. outils_retenus filters the catalogue through outil_en_json and mcp::lire_fiche_outil.
 * resultat_outil sends a reply's blocks through bloc_en_contenu, which drops any image whose data
 * fails base64_canonique, and then places the structure according to the protocol version.
 * resultat_erreur builds its result directly from a code and a text.
 */
#include "conversion.hpp"

#include <algorithm>
#include <array>

namespace {

// 0-63 for the symbols of the standard alphabet, -1 for every other byte.
constexpr std::array<signed char, 256> valeurs_base64 = [] {
  std::array<signed char, 256> t{};
  // Every byte starts as invalid, so '=' and any byte outside the alphabet map to -1.
  t.fill(-1);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < alphabet.size(); ++i)
    t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
  return t;
}();

int valeur(char c) {
  return valeurs_base64[static_cast<unsigned char>(c)];
}

}  // namespace

std::vector<mcp::FicheOutil> outils_retenus(const std::vector<Outil>& catalogue,
                                            const std::optional<std::vector<std::string>>& noms) {
  std::vector<mcp::FicheOutil> fiches;
  for (const Outil& outil : catalogue) {
    // One linear search per entry. Names that are not in the catalogue are ignored, and a name
    // given twice still yields one record. An entry that lire_fiche_outil rejects is left out.
    if (noms && std::find(noms->begin(), noms->end(), outil.nom) == noms->end()) continue;
    if (auto fiche = mcp::lire_fiche_outil(outil_en_json(outil)))
      fiches.push_back(std::move(*fiche));
  }
  return fiches;
}

bool base64_canonique(std::string_view texte) {
  if (texte.size() % 4 != 0) return false;
  size_t remplissage = 0;
  // Only the last two characters can be padding: "QQ==" gives 2 and "QUI=" gives 1. A '=' earlier
  // in the text fails the alphabet check below.
  if (!texte.empty() && texte.back() == '=') remplissage = texte[texte.size() - 2] == '=' ? 2 : 1;
  const std::string_view symboles = texte.substr(0, texte.size() - remplissage);
  if (!std::all_of(symboles.begin(), symboles.end(), [](char c) { return valeur(c) >= 0; }))
    return false;
  // The bits after the last whole byte must be zero, or two texts would give
  // the same bytes.
  if (remplissage == 2) return (valeur(symboles.back()) & 0x0F) == 0;
  // With one '=', the last symbol carries 4 data bits and 2 spare bits, which must be zero. With
  // two, it carries 2 data bits and 4 spare bits: 'Q' (16) passes in "QQ==", while 'R' (17) fails.
  if (remplissage == 1) return (valeur(symboles.back()) & 0x03) == 0;
  return true;
}

std::vector<mcp::Contenu> bloc_en_contenu(std::vector<Bloc>&& blocs) {
  std::vector<mcp::Contenu> contenu;
  contenu.reserve(blocs.size());
  for (Bloc& bloc : blocs) {
    if (auto* t = std::get_if<Bloc::Texte>(&bloc.contenu)) {
      contenu.emplace_back(mcp::ContenuTexte{std::move(t->texte)});
    } else {
      auto& image = std::get<Bloc::Image>(bloc.contenu);
      // A failing image is dropped without trace, so the content can hold fewer entries than there
      // were blocks.
      if (base64_canonique(image.donnees))
        contenu.emplace_back(mcp::ContenuImage{std::move(image.donnees), std::move(image.mime)});
    }
  }
  return contenu;
}

mcp::ResultatOutil resultat_outil(Resultat&& resultat, bool nouvelle) {
  mcp::ResultatOutil r{bloc_en_contenu(std::move(resultat.contenu)), std::nullopt, resultat.erreur};
  if (!resultat.structure) return r;
  if (nouvelle || resultat.structure->est_objet()) {
    r.structuredContent = std::move(*resultat.structure);
    return r;
  }
  std::string texte = en_compact(*resultat.structure);
  const bool deja_la = std::any_of(r.content.begin(), r.content.end(), [&](const auto& c) {
    const auto* t = std::get_if<mcp::ContenuTexte>(&c);
    return t && t->text == texte;
  });
  if (!deja_la) r.content.push_back(mcp::ContenuTexte{std::move(texte)});
  return r;
}

mcp::ResultatOutil resultat_erreur(std::string_view code, std::string_view texte) {
  std::string ligne(code);
  ligne += " : ";
  ligne += texte;
  // The error flag is set, so the client sees a failed call whose text and structure carry the
  // same code and message.
  return mcp::ResultatOutil{{mcp::ContenuTexte{std::move(ligne)}},
                            TexteJson(Json{{"erreur", {{"code", code}, {"texte", texte}}}}),
                            true};
}
