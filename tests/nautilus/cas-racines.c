#include <glib/gstdio.h>
#include <string.h>

#include "banc.h"
#include "cas.h"

static char* fichier_de_taille(const char* texte, gsize taille) {
  g_autofree char* blancs = g_strnfill(taille - strlen(texte), ' ');
  return g_strconcat(texte, blancs, NULL);
}

/* racines.json is read again after every loss of the connection, within its limits. */
static void fichier(void) {
  Banc* banc = banc_nouveau();
  g_autofree char* juste = fichier_de_taille("{\"racines\":[\"/t1\"]}", 262144);
  banc_racines(banc, juste);
  banc_appli(banc, -1);
  appli_commande(banc->appli, "auto etat {}");
  banc_charger(banc);
  g_assert_true(banc_sous_racine(banc, "/t1/x"));

  g_autofree char* trop = fichier_de_taille("{\"racines\":[\"/t2\"]}", 262145);
  g_autofree char* profond = g_strnfill(100000, '[');
  g_autofree char* cible = g_build_filename(banc->donnees, "ailleurs.json", NULL);
  g_assert_true(g_file_set_contents(cible, "{\"racines\":[\"/t3\"]}", -1, NULL));
  struct {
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
      {profond, "/t4/x", TRUE},
  };
  g_autofree char* racines = g_build_filename(banc->gestionnaire, "racines.json", NULL);
  for (guint i = 0; i < G_N_ELEMENTS(cas); i++) {
    int k = (int)i + 1;
    g_autofree char* connexion = g_strdup_printf("connexion %d", k);
    banc_attendre_en_avancant(banc, connexion);
    g_autofree char* etat = appli_ligne(banc->appli, k);
    g_unlink(racines);
    if (cas[i].texte)
      banc_racines(banc, cas[i].texte);
    else
      g_assert_cmpint(symlink(cible, racines), ==, 0);
    banc_couper(banc, k);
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
  g_assert_cmpint(symlink(vrai, banc->gestionnaire), ==, 0);
  banc_charger(banc);
  g_assert_false(banc_sous_racine(banc, RACINE "/x"));
  banc_avancer(6000);
  g_assert_cmpint(g_unlink(banc->gestionnaire), ==, 0);
  g_assert_cmpint(g_rename(vrai, banc->gestionnaire), ==, 0);
  g_assert_cmpint(g_chmod(banc->gestionnaire, 0750), ==, 0);
  banc_avancer(6000);
  banc_patienter();
  g_assert_cmpuint(appli_en_attente(banc->appli), ==, 0);
  g_assert_cmpint(g_chmod(banc->gestionnaire, 0700), ==, 0);
  banc_attendre_en_avancant(banc, "connexion 1");
  banc_fin(banc);
}

void ajouter_cas_racines(void) {
  ajouter_cas("/racines/fichier", fichier);
  ajouter_cas("/racines/dossier-ouvert", dossier_ouvert);
}
