// The desktop application's reply and its strict decoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json.hpp"

struct Bloc {
  struct Texte {
    std::string texte;
  };
  struct Image {
    std::string mime;
    std::string donnees;  // base64 as received, not checked here
  };
  std::variant<Texte, Image> contenu;
};

struct Resultat {
  bool erreur = false;
  std::vector<Bloc> contenu;
  std::optional<TexteJson> structure;  // never the JSON null
};

struct Reponse {
  bool ok = false;
  std::optional<std::string> code;
  std::optional<std::string> texte;
  std::vector<std::string> outils;
  std::optional<Resultat> resultat;
};

// Decodes one reply line (without its newline); nothing when any rule is broken.
std::optional<Reponse> lire_reponse(std::string_view ligne);
