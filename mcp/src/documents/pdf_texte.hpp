// The pdf-texte mode: a PDF on standard input, its text in UTF-8 on standard output.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

inline constexpr size_t entree_pdf_max = 31'457'280;  // 30 MiB; longer input is refused
// Memory for data granted to the mode: five times what the largest sound
// documents of text take here (30 MiB of pages of text, 95 MiB), twice what
// the largest hyperlinked ones take (30 MiB of an index of 1 150 000 links,
// 215 MiB, what the library keeps of the pages read dropped at each mark
// below), twice what one page of 180 000 words takes.
inline constexpr size_t memoire_pdf_max = 536'870'912;  // 512 MiB

// Loads what the PDF library would otherwise open lazily (its global settings,
// encodings) while the process may still open files.
void preparer_pdf();

struct Texte {
  std::string texte;
  bool cartes_manquantes;  // some text was lost: a character map could not be loaded
};

// How much more the process may come to hold while it reads a document before
// the document is opened again, which drops what the library kept of the
// pages already read: its memory follows the page being read, not the whole
// document.
inline constexpr size_t marque_reouverture = 67'108'864;  // 64 MiB

// The text of every page in turn, as the library lays it out (each page ends
// with a form feed), the document opened again whenever the process has come
// to hold `marque` more; nothing when the document cannot be opened.
std::optional<Texte> extraire_texte(const std::string& pdf, size_t marque = marque_reouverture);

// Reads, confines, extracts and writes; returns the exit status (0, 2 or 3).
int mode_pdf_texte();
