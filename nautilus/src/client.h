/* The extension's client of the desktop application: one connection to finder.sock, the lines to
 * write, the badge batches, the reader of replies and pushes, the files Nautilus asked about and
 * the menu actions. Process-wide, created once at module initialisation, never torn down. */
#ifndef PELKOR_NAUTILUS_CLIENT_H
#define PELKOR_NAUTILUS_CLIENT_H

#include <nautilus-extension.h>

/* Path to the badge word received from the application. */
extern GHashTable* cache;
/* Path to the word last given to Nautilus for it, the empty word included. */
extern GHashTable* affichees;
/* Set exactly while connected. */
extern GOutputStream* sortie;

void creer_tables(void);
void connecter(void);
void demander_pastille(const char* chemin);
void suivre_fichier(NautilusFileInfo* fichier, const char* chemin);
void geste(NautilusMenuItem* element, gpointer mot);
/* Handles one line received from the application, without its line feed: the reader calls it for
 * each line, and so does the fuzz target. */
void traiter_ligne(const char* ligne, gsize longueur);

#endif
