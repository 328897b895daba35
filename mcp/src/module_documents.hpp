// What the program finds in its documents module, the shared object that holds
// the two document modes with their decoders and libraries: one C function per
// mode, which returns the mode's exit status.
#pragma once

extern "C" {
[[gnu::visibility("default")]] int pelkor_pdf_texte();
[[gnu::visibility("default")]] int pelkor_image_reduite();
}
