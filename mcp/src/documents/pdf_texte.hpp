// The pdf-texte mode: a PDF on standard input, its text in UTF-8 on standard output.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

inline constexpr size_t entree_pdf_max = 31'457'280;  // 30 MiB; longer input is refused
// Memory for data granted to the mode: five times what the largest sound
// documents of text take here (30 MiB of pages of text, 88 MiB), three times
// what the largest hyperlinked ones take (30 MiB of an index of 1 150 000
// links, 153 MiB), twice what one page of 180 000 words takes (267 MiB).
inline constexpr size_t memoire_pdf_max = 536'870'912;  // 512 MiB

// Loads what the PDF library would otherwise open lazily (its global settings,
// encodings) while the process may still open files.
void preparer_pdf();

struct Texte {
  std::string texte;
  bool cartes_manquantes;  // some text was lost: a character map could not be loaded
};

// The text of every page in turn, as the library lays it out (each page ends
// with a form feed), in UTF-8; nothing when the document cannot be opened.
// What the library keeps of the pages read until the end is their page
// objects and the annotations that may draw, not the links that draw nothing.
std::optional<Texte> extraire_texte(const std::string& pdf);

// Reads, confines, extracts and writes; returns the exit status (0, 2 or 3).
int mode_pdf_texte();
