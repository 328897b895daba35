#include "banc.h"
#include "cas.h"

void ajouter_cas_pastilles(void) {}
