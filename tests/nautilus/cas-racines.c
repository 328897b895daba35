#include "banc.h"
#include "cas.h"

void ajouter_cas_racines(void) {}
