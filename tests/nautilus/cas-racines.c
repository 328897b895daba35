/*
 * Checks how the module reads racines.json from the hand-over directory: its size limit, its
 * shape, a link in its place, a hand-over directory open to others, and the file being swapped
 * just before it is opened. Each case writes or replaces the file, cuts the connection so that the
 * next connection reads it again, and asks banc_sous_racine whether a path lies under a root. The
 * plateforme hooks move the clock past the 5-second retry and run a change inside open().
 */
#include <glib/gstdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "banc.h"
#include "cas.h"

/* Pads texte with spaces up to exactly taille bytes, so taille must not be below strlen(texte);
   the 19-byte text below with 262144 gets 262125 spaces. */
static char* fichier_de_taille(const char* texte, gsize taille) {
  g_autofree char* blancs = g_strnfill(taille - strlen(texte), ' ');
  return g_strconcat(texte, blancs, NULL);
}

/* racines.json is read again after every loss of the connection, within its limits. */
static void fichier(void) {
  Banc* banc = banc_nouveau();
  /* Exactly 262144 bytes is still read, so /t1 becomes a root. */
  g_autofree char* juste = fichier_de_taille("{\"racines\":[\"/t1\"]}", 262144);
  banc_racines(banc, juste);
  banc_appli(banc, -1);
  appli_commande(banc->appli, "auto etat {}");
  banc_charger(banc);
  g_assert_true(banc_sous_racine(banc, "/t1/x"));

  /* One byte over the limit; the table expects the roots to stay /t1. */
  g_autofree char* trop = fichier_de_taille("{\"racines\":[\"/t2\"]}", 262145);
  g_auto(GStrv) profonds = banc_textes_profonds();
  g_autofree char* cible = g_build_filename(banc->donnees, "ailleurs.json", NULL);
  g_assert_true(g_file_set_contents(cible, "{\"racines\":[\"/t3\"]}", -1, NULL));
  struct {
    /* The rows show that a file too long or a link keeps the old roots, a mistyped "racines"
       leaves none, and a missing member, a non-object or a text nested too deep keeps /t4. */
    const char* texte; /* NULL: a symbolic link to another file */
    const char* chemin;
    gboolean sous;
  } cas[] = {
      {trop, "/t1/x", TRUE},
      {NULL, "/t1/x", TRUE},
      {"{\"racines\":\"x\"}", "/t1/x", FALSE},
      {"{\"racines\":[\"/t4\",\"/\",\"t5\"]}", "/t4/x", TRUE},
      {"{\"autre\":1}", "/t4/x", TRUE},
      {"[1]", "/t4/x", TRUE},
      {profonds[0], "/t4/x", TRUE},
      {profonds[1], "/t4/x", TRUE},
      {profonds[2], "/t4/x", TRUE},
      {profonds[3], "/t4/x", TRUE},
  };
  g_autofree char* racines = g_build_filename(banc->gestionnaire, "racines.json", NULL);
  for (guint i = 0; i < G_N_ELEMENTS(cas); i++) {
    int k = (int)i + 1;
    g_autofree char* connexion = g_strdup_printf("connexion %d", k);
    banc_attendre_en_avancant(banc, connexion);
    g_autofree char* etat = appli_ligne(banc->appli, k);
    /* The old file goes first so that symlink, which refuses an existing name, and banc_racines
       both start from nothing. */
    g_unlink(racines);
    if (cas[i].texte)
      banc_racines(banc, cas[i].texte);
    else
      g_assert_cmpint(symlink(cible, racines), ==, 0);
    /* Cutting connection k makes the module read the file just written before the check below. */
    banc_couper(banc, k);
    /* Reports the row index, which a plain assertion would not show. */
    if (banc_sous_racine(banc, cas[i].chemin) != cas[i].sous) g_error("case %u", i);
  }
  banc_fin(banc);
}

/* A hand-over directory that others may enter, or a link to one, is not used at all. */
static void dossier_ouvert(void) {
  Banc* banc = banc_nouveau();
  banc_racines(banc, "{\"racines\":[\"" RACINE "\"]}");
  banc_appli(banc, -1);
  g_autofree char* vrai = g_strconcat(banc->gestionnaire, ".vrai", NULL);
  g_assert_cmpint(g_rename(banc->gestionnaire, vrai), ==, 0);
  /* The hand-over directory is now a link to the real one, so no roots are loaded from it. */
  g_assert_cmpint(symlink(vrai, banc->gestionnaire), ==, 0);
  banc_charger(banc);
  g_assert_false(banc_sous_racine(banc, RACINE "/x"));
  banc_avancer(6000);
  g_assert_cmpint(g_unlink(banc->gestionnaire), ==, 0);
  g_assert_cmpint(g_rename(vrai, banc->gestionnaire), ==, 0);
  /* Back in place but open to the group, so over two more retries nothing connects. */
  g_assert_cmpint(g_chmod(banc->gestionnaire, 0750), ==, 0);
  banc_avancer(6000);
  banc_patienter();
  g_assert_cmpuint(appli_en_attente(banc->appli), ==, 0);
  /* Only with mode 0700 does the client connect. */
  g_assert_cmpint(g_chmod(banc->gestionnaire, 0700), ==, 0);
  banc_attendre_en_avancant(banc, "connexion 1");
  banc_fin(banc);
}

/* Shared with en_fifo and en_lien_vers_zero, which take no argument. */
static char* racines_json;

/* lstat reports a link as a link rather than as its target. */
static gboolean est_de_type(const char* chemin, mode_t type) {
  struct stat etat;
  return lstat(chemin, &etat) == 0 && (etat.st_mode & S_IFMT) == type;
}

static void en_fifo(void) {
  g_assert_cmpint(g_unlink(racines_json), ==, 0);
  g_assert_cmpint(mkfifo(racines_json, 0600), ==, 0);
}

static void en_lien_vers_zero(void) {
  g_assert_cmpint(g_unlink(racines_json), ==, 0);
  g_assert_cmpint(symlink("/dev/zero", racines_json), ==, 0);
}

/* racines.json changed by someone else between its checks and its opening, into a FIFO that no
 * one writes or a link to /dev/zero: the file manager goes on, neither blocked nor filling its
 * memory, and the roots stay as they were. */
static void echange_avant_ouverture(void) {
  Banc* banc = banc_nouveau();
  racines_json = g_build_filename(banc->gestionnaire, "racines.json", NULL);
  banc_racines(banc, "{\"racines\":[\"/t1\"]}");
  banc_appli(banc, -1);
  appli_commande(banc->appli, "auto etat {\"racines\":[\"" RACINE "\"]}");
  /* Armed once: the next open() of a path ending in /racines.json runs en_fifo first, then the
     hook clears itself. */
  avant_ouverture("/racines.json", en_fifo);
  banc_charger(banc);
  /* Confirms the swap really took place before the file was read. */
  g_assert_true(est_de_type(racines_json, S_IFIFO));
  g_assert_false(banc_sous_racine(banc, "/t1/x"));
  appli_attendre(banc->appli, "connexion 1");
  g_autofree char* etat = appli_ligne(banc->appli, 1);
  banc_attendre_racine(banc, RACINE "/x");
  avant_ouverture("/racines.json", en_lien_vers_zero);
  /* The cut makes the module read the file again, now a link to /dev/zero, while the roots from
     the etat reply stay. */
  banc_couper(banc, 1);
  g_assert_true(est_de_type(racines_json, S_IFLNK));
  g_assert_true(banc_sous_racine(banc, RACINE "/x"));
  banc_attendre_en_avancant(banc, "connexion 2");
  g_free(racines_json);
  banc_fin(banc);
}

void ajouter_cas_racines(void) {
  ajouter_cas("/racines/fichier", fichier);
  ajouter_cas("/racines/echange-avant-ouverture", echange_avant_ouverture);
  ajouter_cas("/racines/dossier-ouvert", dossier_ouvert);
}
