/* Places of the hand-over with the desktop application, their safety checks, and the
 * synchronised roots. */
#ifndef PELKOR_NAUTILUS_RACINES_H
#define PELKOR_NAUTILUS_RACINES_H

#include <json-glib/json-glib.h>

char* dossier_gestionnaire(void);
gboolean dossier_sur(const char* dossier);
gboolean prise_sure(const char* prise);
gboolean chemin_valable(const char* chemin);

gboolean porte(const char* chemin);
void poser_racines(JsonArray* tableau);
void relire_racines_du_disque(void);
char* lire_fichier_racines(void);
char* chemin_du_lanceur(void);

#endif
