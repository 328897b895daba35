// The last guard of the document modes against a document whose decoding
// would go on without end: a limit on the processor time of the process.
#pragma once

// Processor time granted to either mode, in seconds: ten times what the
// largest sound documents take here (an image of 512 MiB of pixels, a PDF of
// 3000 pages of text).
inline constexpr unsigned temps_processeur_max = 30;

// Past `secondes` of processor time, or sooner when the caller set a lower
// limit (a second before its hard limit at the latest), the process ends at
// once with `statut` rather than by a signal. False when the limit cannot be
// set, or when the caller's hard limit is under two seconds. The kernel
// enforces it whatever the confinement: the signal is its own, and ending the
// process stays allowed.
bool borner_temps_processeur(unsigned secondes, int statut);
