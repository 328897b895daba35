#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include "banc.h"
#include "cas.h"

/* The lines that lanceur-espion, the launcher of the tests, wrote: one per start, with the
 * descriptors that it was started with. */
static char* demarrages(Banc* banc) {
  g_autofree char* fichier = g_build_filename(banc->donnees, "departs", NULL);
  char* texte = NULL;
  return g_file_get_contents(fichier, &texte, NULL, NULL) ? texte : g_strdup("");
}

static guint nombre_de_lignes(const char* texte) {
  guint n = 0;
  for (const char* c = texte; *c; c++) n += *c == '\n';
  return n;
}

static void attendre_demarrages(Banc* banc, const char* attendu) {
  for (;;) {
    g_autofree char* texte = demarrages(banc);
    if (nombre_de_lignes(texte) >= nombre_de_lignes(attendu)) {
      g_assert_cmpstr(texte, ==, attendu);
      return;
    }
    g_usleep(10000);
    banc_avancer(0);
  }
}

/* Actions chosen while the application is absent start its launcher each time, wait for the
 * next connection and go out right after its "etat" line, oldest first; each new one gives the
 * whole list another 60 seconds. */
static void lanceur_et_attente(void) {
  Banc* banc = banc_nouveau();
  banc_racines(banc, "{\"racines\":[\"" RACINE "\"],\"lanceur\":\"" LANCEUR_ESPION "\"}");
  banc_charger(banc);
  /* A descriptor of the file manager's that is not closed on exec: the application gets none. */
  int descripteur = open("/dev/null", O_RDONLY);
  g_assert_cmpint(descripteur, >, 2);
  g_autoptr(FichierTest) a = fichier_test_new(RACINE "/a");
  g_autoptr(FichierTest) b = fichier_test_new(RACINE "/b");
  banc_choisir(banc, a, "envoyer");
  attendre_demarrages(banc, "0 1 2\n");
  banc_avancer(30000);
  banc_choisir(banc, b, "copier-lien");
  attendre_demarrages(banc, "0 1 2\n0 1 2\n");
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
  close(descripteur);
  banc_fin(banc);
}

/* Waiting actions are dropped 60 seconds after the latest one; a relative launcher is never
 * started. */
static void oubli_60s(void) {
  Banc* banc = banc_nouveau();
  g_autofree char* bin = g_build_filename(banc->donnees, "bin", NULL);
  g_assert_cmpint(g_mkdir(bin, 0700), ==, 0);
  g_autofree char* lanceur = g_build_filename(bin, "lanceur", NULL);
  g_assert_cmpint(symlink(LANCEUR_ESPION, lanceur), ==, 0);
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
  g_autofree char* lances = demarrages(banc);
  g_assert_cmpstr(lances, ==, "");
  banc_fin(banc);
}

void ajouter_cas_gestes(void) {
  ajouter_cas("/gestes/lanceur-et-attente", lanceur_et_attente);
  ajouter_cas("/gestes/oubli-60s", oubli_60s);
}
