/* Driving appli-finder, the stand-in desktop application on finder.sock, from the test's own main
 * loop: its events are gathered while the loop runs, its commands written on its standard input. */
#ifndef PELKOR_TEST_APPLI_H
#define PELKOR_TEST_APPLI_H

#include <gio/gio.h>

typedef struct Appli Appli;

/* Starts it on this socket path, with another peer uid when uid >= 0, and waits for "pret". */
Appli* appli_demarrer(const char* prise, int uid);
void appli_arreter(Appli* appli);
void appli_commande(Appli* appli, const char* format, ...) G_GNUC_PRINTF(2, 3);
/* The next event, waiting for it. */
char* appli_evenement(Appli* appli);
/* The next event must be exactly this one. */
void appli_attendre(Appli* appli, const char* attendu);
/* The next event must be a line received on connection k: its text. */
char* appli_ligne(Appli* appli, int k);
/* Events already received and not taken yet. */
guint appli_en_attente(Appli* appli);

#endif
