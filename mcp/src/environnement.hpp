// What the relay takes from its environment: the access token and the
// desktop application's data folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The token of PELKOR_JETON, trimmed of white space, when it has the form that
// the desktop application issues; read anew at each call.
std::optional<std::string> lire_jeton();

// True when `texte` is exactly a token: prefix, 12 hexadecimal digits, "_", 64 more.
bool est_un_jeton(std::string_view texte);

// The folder rodor.pelkor.bureau under the user's XDG data directory.
std::string dossier_application();

// Trims white space in the Unicode sense at both ends; nothing when the bytes
// are not UTF-8.
std::optional<std::string_view> rogner(std::string_view s);

// What a tool call without a valid token answers, in the server and on the
// command line alike.
inline constexpr std::string_view code_jeton_absent = "JETON_ABSENT";
inline constexpr std::string_view texte_jeton_absent =
    "pelkor-mcp n'a pas de jeton valable : la variable d'environnement PELKOR_JETON doit "
    "contenir le jeton donné par l'application Pelkor Rodor (Réglages, « Accès pour les IA »).";
