#include "banc.h"
#include "cas.h"

void ajouter_cas_gestes(void) {}
