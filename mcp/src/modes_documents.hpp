// The document modes as the program starts them: their code lives in a module
// of its own, opened only when a mode runs, so that the server and the other
// commands map none of the document libraries.
#pragma once

enum class ModeDocument { pdf_texte, image_reduite };

// Opens the module beside the program and runs the mode; its exit status, or
// the mode's failure status (pdf-texte 2, image-reduite 1) when the module
// cannot be found or loaded.
int lancer_mode(ModeDocument mode);
