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
