#ifndef PELKOR_TEST_CAS_H
#define PELKOR_TEST_CAS_H

#include <glib.h>

/* Each case runs in a process of its own: the module's state is process-wide, as in Nautilus. */
void ajouter_cas(const char* chemin, void (*cas)(void));
/* A case that cannot run here, reported as skipped with the reason. */
void ajouter_cas_saute(const char* chemin, const char* raison);

void ajouter_cas_module(void);
void ajouter_cas_protocole(void);
void ajouter_cas_pastilles(void);
void ajouter_cas_menus(void);
void ajouter_cas_racines(void);
void ajouter_cas_gestes(void);

#endif
