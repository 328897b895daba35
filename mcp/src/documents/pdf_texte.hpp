// The pdf-texte mode: a PDF on standard input, its text in UTF-8 on standard output.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

inline constexpr size_t entree_pdf_max = 31'457'280;  // 30 MiB; longer input is refused

// Loads what the PDF library would otherwise open lazily (its global settings,
// encodings) while the process may still open files.
void preparer_pdf();

struct Texte {
  std::string texte;
  bool cartes_manquantes;  // some text was lost: a character map could not be loaded
};

// The text of every page in turn, as the library lays it out (each page ends
// with a form feed); nothing when the document cannot be opened.
std::optional<Texte> extraire_texte(const std::string& pdf);

// Reads, confines, extracts and writes; returns the exit status (0, 2 or 3).
int mode_pdf_texte();
