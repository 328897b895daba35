#include "reponse.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

// Arrays and objects open around a value of a result (the reply's own and the
// result's) and around a member of a block (those two, the list and the block).
constexpr int niveau_resultat = 2;
constexpr int niveau_bloc = 4;

enum class Genre { Texte, Image };

std::optional<Genre> genre_de_bloc(std::string_view tag) {
  if (tag == "texte") return Genre::Texte;
  if (tag == "image") return Genre::Image;
  return std::nullopt;
}

// Marks `champ` as met; false when it already was.
bool rencontre(std::uint8_t& vus, std::uint8_t champ) {
  if (vus & champ) return false;
  vus |= champ;
  return true;
}

bool texte_ou_nul(LecteurJson& l, std::optional<std::string>& texte) {
  if (l.nul()) {
    texte.reset();
    return true;
  }
  std::string s;
  if (!l.chaine(s)) return false;
  texte = std::move(s);
  return true;
}

bool lire_outils(LecteurJson& l, std::vector<std::string>& outils) {
  if (!l.prendre('[')) return false;
  return l.elements([&](std::size_t) {
    std::string nom;
    if (!l.chaine(nom)) return false;
    outils.push_back(std::move(nom));
    return true;
  });
}

// A member of a block is checked as a held value would be, though
// none but the kind's strings is kept: it counts towards the nesting bound and
// its numbers must fit a double.
bool tenir(LecteurJson& l) { return l.verifier(niveau_bloc); }

// One member of a block object: the three keys of the two kinds are held
// until the closing brace, since the tag may come last.
struct ChampDeBloc {
  int fois = 0;
  bool est_texte = false;
  std::string valeur;
};

bool lire_champ_de_bloc(LecteurJson& l, ChampDeBloc& champ) {
  ++champ.fois;
  if (l.genre_suivant() == LecteurJson::Genre::Chaine) {
    champ.est_texte = true;
    return l.chaine(champ.valeur);
  }
  champ.est_texte = false;
  return tenir(l);
}

bool champ_requis(ChampDeBloc& champ, std::string& sortie) {
  if (champ.fois != 1 || !champ.est_texte) return false;
  sortie = std::move(champ.valeur);
  return true;
}

bool lire_bloc_objet(LecteurJson& l, std::vector<Bloc>& blocs) {
  std::optional<Genre> genre;
  bool tag_vu = false;
  ChampDeBloc texte, mime, donnees;
  const bool lu = l.membres([&](const std::string& cle) {
    if (cle == "genre") {
      std::string tag;
      if (tag_vu || !l.chaine(tag)) return false;
      tag_vu = true;
      genre = genre_de_bloc(tag);
      return genre.has_value();
    }
    if (cle == "texte") return lire_champ_de_bloc(l, texte);
    if (cle == "mime") return lire_champ_de_bloc(l, mime);
    if (cle == "donnees") return lire_champ_de_bloc(l, donnees);
    return tenir(l);
  });
  if (!lu || !genre) return false;
  if (*genre == Genre::Texte) {
    Bloc::Texte t;
    if (!champ_requis(texte, t.texte)) return false;
    blocs.push_back(Bloc{std::move(t)});
    return true;
  }
  Bloc::Image i;
  if (!champ_requis(mime, i.mime) || !champ_requis(donnees, i.donnees)) return false;
  blocs.push_back(Bloc{std::move(i)});
  return true;
}

// ["texte", texte] or ["image", mime, donnees]: exactly the fields of the kind.
bool lire_bloc_tableau(LecteurJson& l, std::vector<Bloc>& blocs) {
  std::string tag;
  if (!l.chaine(tag)) return false;
  const auto genre = genre_de_bloc(tag);
  if (!genre) return false;
  const auto champ = [&](std::string& s) { return l.prendre(',') && l.chaine(s); };
  if (*genre == Genre::Texte) {
    Bloc::Texte t;
    if (!champ(t.texte) || !l.prendre(']')) return false;
    blocs.push_back(Bloc{std::move(t)});
  } else {
    Bloc::Image i;
    if (!champ(i.mime) || !champ(i.donnees) || !l.prendre(']')) return false;
    blocs.push_back(Bloc{std::move(i)});
  }
  return true;
}

bool lire_blocs(LecteurJson& l, std::vector<Bloc>& blocs) {
  if (!l.prendre('[')) return false;
  return l.elements([&](std::size_t) {
    if (l.prendre('{')) return lire_bloc_objet(l, blocs);
    if (l.prendre('[')) return lire_bloc_tableau(l, blocs);
    return false;
  });
}

bool structure_ou_nul(LecteurJson& l, std::optional<TexteJson>& structure) {
  if (l.nul()) {
    structure.reset();
    return true;
  }
  structure = l.texte_json(niveau_resultat);
  return structure.has_value();
}

bool lire_resultat_objet(LecteurJson& l, Resultat& r) {
  enum : std::uint8_t { Erreur = 1, Contenu = 2, Structure = 4 };
  std::uint8_t vus = 0;
  const bool lu = l.membres([&](const std::string& cle) {
    if (cle == "erreur") return rencontre(vus, Erreur) && l.booleen(r.erreur);
    if (cle == "contenu") return rencontre(vus, Contenu) && lire_blocs(l, r.contenu);
    if (cle == "structure") return rencontre(vus, Structure) && structure_ou_nul(l, r.structure);
    return l.sauter();
  });
  return lu && (vus & Erreur) && (vus & Contenu);
}

bool lire_resultat_tableau(LecteurJson& l, Resultat& r) {
  if (!l.booleen(r.erreur) || !l.prendre(',') || !lire_blocs(l, r.contenu)) return false;
  if (l.prendre(',') && !structure_ou_nul(l, r.structure)) return false;
  return l.prendre(']');
}

bool lire_resultat(LecteurJson& l, std::optional<Resultat>& resultat) {
  if (l.nul()) {
    resultat.reset();
    return true;
  }
  Resultat r;
  bool lu;
  if (l.prendre('{'))
    lu = lire_resultat_objet(l, r);
  else if (l.prendre('['))
    lu = lire_resultat_tableau(l, r);
  else
    return false;
  if (lu) resultat = std::move(r);
  return lu;
}

bool lire_reponse_objet(LecteurJson& l, Reponse& r) {
  enum : std::uint8_t { Ok = 1, Code = 2, Texte = 4, Outils = 8, Resultat_ = 16 };
  std::uint8_t vus = 0;
  const bool lu = l.membres([&](const std::string& cle) {
    if (cle == "ok") return rencontre(vus, Ok) && l.booleen(r.ok);
    if (cle == "code") return rencontre(vus, Code) && texte_ou_nul(l, r.code);
    if (cle == "texte") return rencontre(vus, Texte) && texte_ou_nul(l, r.texte);
    if (cle == "outils") return rencontre(vus, Outils) && lire_outils(l, r.outils);
    if (cle == "resultat") return rencontre(vus, Resultat_) && lire_resultat(l, r.resultat);
    return l.sauter();
  });
  return lu && (vus & Ok);
}

// [ok, code, texte, outils, resultat]: one to five fields, in that order.
bool lire_reponse_tableau(LecteurJson& l, Reponse& r) {
  if (!l.booleen(r.ok)) return false;
  if (l.prendre(',') && !texte_ou_nul(l, r.code)) return false;
  if (l.prendre(',') && !texte_ou_nul(l, r.texte)) return false;
  if (l.prendre(',') && !lire_outils(l, r.outils)) return false;
  if (l.prendre(',') && !lire_resultat(l, r.resultat)) return false;
  return l.prendre(']');
}

}  // namespace

std::optional<Reponse> lire_reponse(std::string_view ligne) {
  LecteurJson l(ligne);
  Reponse r;
  bool lu;
  if (l.prendre('{'))
    lu = lire_reponse_objet(l, r);
  else if (l.prendre('['))
    lu = lire_reponse_tableau(l, r);
  else
    return std::nullopt;
  if (!lu || !l.termine()) return std::nullopt;
  return r;
}
