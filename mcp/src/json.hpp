// The relay's JSON: one writer for every byte the relay emits, compact for the
// socket and pretty for the command line.
#pragma once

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
