// The last guards of the document modes against a document that would keep
// them busy without end or take memory without bound: limits on the
// processor time and on the memory of the process, past which it ends with
// the mode's failure status rather than by a signal.
#pragma once

#include <cstddef>

// Processor time granted to either mode, in seconds. It ends a document made
// to keep a mode busy without end (pages of nested graphics states that the
// PDF library copies, data that inflates without bound), and with it the rare
// sound document that needs more: most take a few seconds here (an image of
// 512 MiB of pixels, 30 MiB of pages of text), an index of 30 MiB and
// 1 150 000 links takes 24 s as pdftotext does, and pdftotext itself needs 20
// to 36 s for some.
inline constexpr unsigned temps_processeur_max = 30;

// AddressSanitizer maps terabytes of shadow memory as data before main: in
// its builds no bound on data can hold, and the memory is left unbounded.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool memoire_bornee = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool memoire_bornee = false;
#else
inline constexpr bool memoire_bornee = true;
#endif
#else
inline constexpr bool memoire_bornee = true;
#endif

// Past `secondes` of processor time or `octets` of data, or sooner when the
// caller set lower limits (a second before its hard limit of processor time
// at the latest), the process ends at once with `statut`, as it does when it
// writes past the caller's limit on the size of a file. False when the limits
// cannot be set, or when the caller's hard limit of processor time is under
// two seconds. The kernel enforces them whatever the confinement.
bool borner_processus(unsigned secondes, size_t octets, int statut);
