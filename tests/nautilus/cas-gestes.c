#include <glib/gstdio.h>
#include <unistd.h>

#include "banc.h"
#include "cas.h"

/* A launcher that records each of its starts in the file "demarrages" beside it. */
static char* ecrire_lanceur(const char* dossier) {
  g_autofree char* demarrages = g_build_filename(dossier, "demarrages", NULL);
  char* lanceur = g_build_filename(dossier, "lanceur", NULL);
  g_autofree char* script = g_strdup_printf("#!/bin/sh\necho \"$#\" >> '%s'\n", demarrages);
  g_assert_true(g_file_set_contents(lanceur, script, -1, NULL));
  g_assert_cmpint(g_chmod(lanceur, 0755), ==, 0);
  return lanceur;
}

static char* demarrages(const char* dossier) {
  g_autofree char* fichier = g_build_filename(dossier, "demarrages", NULL);
  char* texte = NULL;
  return g_file_get_contents(fichier, &texte, NULL, NULL) ? texte : g_strdup("");
}

static void attendre_demarrages(Banc* banc, const char* attendu) {
  for (;;) {
    g_autofree char* texte = demarrages(banc->donnees);
    if (g_strcmp0(texte, attendu) == 0) return;
    g_usleep(10000);
    banc_avancer(0);
  }
}

/* Actions chosen while the application is absent start its launcher each time, wait for the
 * next connection and go out right after its "etat" line, oldest first; each new one gives the
 * whole list another 60 seconds. */
static void lanceur_et_attente(void) {
  Banc* banc = banc_nouveau();
  g_autofree char* lanceur = ecrire_lanceur(banc->donnees);
  g_autofree char* racines =
      g_strdup_printf("{\"racines\":[\"" RACINE "\"],\"lanceur\":\"%s\"}", lanceur);
  banc_racines(banc, racines);
  banc_charger(banc);
  g_autoptr(FichierTest) a = fichier_test_new(RACINE "/a");
  g_autoptr(FichierTest) b = fichier_test_new(RACINE "/b");
  banc_choisir(banc, a, "envoyer");
  attendre_demarrages(banc, "0\n");
  banc_avancer(30000);
  banc_choisir(banc, b, "copier-lien");
  attendre_demarrages(banc, "0\n0\n");
  banc_avancer(40000);
  banc_appli(banc, -1);
  banc_attendre_en_avancant(banc, "connexion 1");
  const char* attendues[] = {
      "{\"v\":1,\"id\":3,\"q\":\"etat\"}",
      "{\"v\":1,\"id\":1,\"q\":\"envoyer\",\"chemins\":[\"" RACINE "/a\"]}",
      "{\"v\":1,\"id\":2,\"q\":\"copier-lien\",\"chemins\":[\"" RACINE "/b\"]}",
  };
  for (guint i = 0; i < G_N_ELEMENTS(attendues); i++) {
    g_autofree char* ligne = appli_ligne(banc->appli, 1);
    g_assert_cmpstr(ligne, ==, attendues[i]);
  }
  banc_fin(banc);
}

/* Waiting actions are dropped 60 seconds after the latest one; a relative launcher is never
 * started. */
static void oubli_60s(void) {
  Banc* banc = banc_nouveau();
  g_autofree char* bin = g_build_filename(banc->donnees, "bin", NULL);
  g_assert_cmpint(g_mkdir(bin, 0700), ==, 0);
  g_autofree char* lanceur = ecrire_lanceur(bin);
  g_assert_cmpint(chdir(banc->donnees), ==, 0);
  banc_racines(banc, "{\"racines\":[\"" RACINE "\"],\"lanceur\":\"bin/lanceur\"}");
  banc_charger(banc);
  g_autoptr(FichierTest) a = fichier_test_new(RACINE "/a");
  banc_choisir(banc, a, "envoyer");
  banc_avancer(62000);
  banc_appli(banc, -1);
  banc_attendre_en_avancant(banc, "connexion 1");
  g_autofree char* etat = appli_ligne(banc->appli, 1);
  g_assert_cmpstr(etat, ==, "{\"v\":1,\"id\":2,\"q\":\"etat\"}");
  banc_choisir(banc, a, "copier-lien");
  g_autofree char* ligne = appli_ligne(banc->appli, 1);
  g_assert_cmpint(requete_id(ligne), ==, 3);
  g_autofree char* lances = demarrages(bin);
  g_assert_cmpstr(lances, ==, "");
  banc_fin(banc);
}

void ajouter_cas_gestes(void) {
  ajouter_cas("/gestes/lanceur-et-attente", lanceur_et_attente);
  ajouter_cas("/gestes/oubli-60s", oubli_60s);
}
