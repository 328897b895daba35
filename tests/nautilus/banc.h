/* The test bench: a temporary user data directory with its hand-over directory, the built module
 * loaded the way Nautilus loads it, one extension object, and the stand-in application. */
#ifndef PELKOR_TEST_BANC_H
#define PELKOR_TEST_BANC_H

#include <nautilus-extension.h>

#include "appli.h"
#include "fichier-test.h"
#include "plateforme.h"

/* The synchronised root of most tests; nothing needs to exist there. */
#define RACINE "/coffre/Pelkor"

typedef struct {
  char* donnees;
  char* gestionnaire;
  char* prise;
  GObject* extension;
  /* The parent window that the file manager hands to the menu providers. */
  GtkWidget* fenetre;
  Appli* appli;
} Banc;

/* A fresh user data directory, with the hand-over directory in mode 700. */
Banc* banc_nouveau(void);
void banc_fin(Banc* banc);
void banc_racines(Banc* banc, const char* texte);
/* Starts the stand-in on finder.sock (uid < 0: same user). */
void banc_appli(Banc* banc, int uid);
/* Loads the module through its three entry points and creates the extension object. */
void banc_charger(Banc* banc);
/* The usual start: racines.json and the stand-in's answer to "etat" give the root RACINE, the
 * module connects, and the "etat" line has been received. */
void banc_connecter(Banc* banc);

/* Runs what is ready on the main loop, after moving the clock forward. */
void banc_avancer(long long millisecondes);
/* Gives the stand-in a fifth of a second to see what should not happen. */
void banc_patienter(void);
/* The next event of the stand-in, while time runs fast: for what comes after a timer that was
 * armed at a moment the test does not see. */
char* banc_evenement_en_avancant(Banc* banc);
void banc_attendre_en_avancant(Banc* banc, const char* attendu);
/* Runs the main loop until the file has been invalidated n times in all. */
void banc_attendre_invalidations(FichierTest* fichier, guint n);

/* The emblems that the extension gives the file now ("" for none). */
char* banc_emblemes(Banc* banc, FichierTest* fichier);
GList* banc_menu(Banc* banc, GList* fichiers);
GList* banc_menu_fond(Banc* banc, FichierTest* dossier);
/* Activates the item of the file's menu that sends this request word. */
void banc_choisir(Banc* banc, FichierTest* fichier, const char* mot);
/* "name label" of each item, separated by " | ". */
char* banc_decrire(GList* elements);
/* The paths an item acts on, separated by spaces. */
char* banc_chemins(NautilusMenuItem* element);

/* The members of a request line as seen by the stand-in. */
gint64 requete_id(const char* ligne);
char* requete_q(const char* ligne);
guint requete_nombre_chemins(const char* ligne);
char** requete_chemins(const char* ligne);

/* Texts nested 100 000 levels deep, plainly or behind a single-quoted string or a comment that
 * holds a double quote: whatever reads them must not recurse once per level. */
GStrv banc_textes_profonds(void);

/* Sends a line that is not UTF-8 on connection k, which ends it through the loss path. */
void banc_couper(Banc* banc, int k);
/* The path lies under a root: a menu for it offers the copy item. */
gboolean banc_sous_racine(Banc* banc, const char* chemin);
/* Runs the main loop until the path lies under a root. */
void banc_attendre_racine(Banc* banc, const char* chemin);

#endif
