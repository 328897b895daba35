#include "banc.h"
#include "cas.h"

#define ID "%" G_GINT64_FORMAT

static FichierTest** fichiers_numerotes(guint n) {
  FichierTest** fichiers = g_new0(FichierTest*, n);
  for (guint i = 0; i < n; i++) {
    g_autofree char* chemin = g_strdup_printf(RACINE "/f%05u", i);
    fichiers[i] = fichier_test_new(chemin);
  }
  return fichiers;
}

static void liberer_fichiers(FichierTest** fichiers, guint n) {
  for (guint i = 0; i < n; i++) g_object_unref(fichiers[i]);
  g_free(fichiers);
}

static void voir(Banc* banc, FichierTest* fichier, const char* attendu) {
  g_autofree char* emblemes = banc_emblemes(banc, fichier);
  g_assert_cmpstr(emblemes, ==, attendu);
}

/* 600 paths asked within 100 ms leave as requests of 256, 256 and 88, numbered in a row; a path
 * asked twice leaves once. */
static void lots(void) {
  Banc* banc = banc_nouveau();
  banc_connecter(banc);
  appli_commande(banc->appli, "auto pastilles mot=x");
  FichierTest** fichiers = fichiers_numerotes(600);
  for (guint i = 0; i < 600; i++) voir(banc, fichiers[i], "");
  voir(banc, fichiers[0], "");
  const guint tailles[] = {256, 256, 88};
  for (guint i = 0; i < G_N_ELEMENTS(tailles); i++) {
    g_autofree char* ligne = appli_ligne(banc->appli, 1);
    g_autofree char* q = requete_q(ligne);
    g_assert_cmpstr(q, ==, "pastilles");
    g_assert_cmpint(requete_id(ligne), ==, 2 + i);
    g_assert_cmpuint(requete_nombre_chemins(ligne), ==, tailles[i]);
  }
  banc_attendre_invalidations(fichiers[599], 1);
  for (guint i = 0; i < 600; i++) {
    g_assert_cmpuint(fichier_test_invalidations(fichiers[i]), ==, 1);
    voir(banc, fichiers[i], "pelkor-x");
  }
  liberer_fichiers(fichiers, 600);
  banc_fin(banc);
}

static void repondre(Banc* banc, gint64 id, const char* pastilles) {
  appli_commande(banc->appli, "envoie 1 {\"id\":" ID ",\"r\":{\"pastilles\":%s}}", id, pastilles);
}

/* Nautilus is asked again about a file only when the word differs from the one it was given. */
static void invalidations(void) {
  Banc* banc = banc_nouveau();
  banc_connecter(banc);
  FichierTest** f = fichiers_numerotes(4);
  for (guint i = 0; i < 4; i++) voir(banc, f[i], "");
  g_autofree char* l1 = appli_ligne(banc->appli, 1);
  g_assert_cmpuint(requete_nombre_chemins(l1), ==, 4);
  /* Fewer words than paths; a number counts as the empty word. */
  repondre(banc, requete_id(l1), "[\"\",\"?\",7]");
  banc_attendre_invalidations(f[1], 1);
  const guint apres_l1[] = {0, 1, 0, 0};
  for (guint i = 0; i < 4; i++) g_assert_cmpuint(fichier_test_invalidations(f[i]), ==, apres_l1[i]);
  voir(banc, f[0], "");
  voir(banc, f[1], "pelkor-?");
  voir(banc, f[2], "");
  /* The path left without a word is asked again, alone; extra words are ignored. */
  voir(banc, f[3], "");
  g_autofree char* l2 = appli_ligne(banc->appli, 1);
  g_auto(GStrv) c2 = requete_chemins(l2);
  g_assert_cmpuint(g_strv_length(c2), ==, 1);
  repondre(banc, requete_id(l2), "[\"d\",\"e\"]");
  banc_attendre_invalidations(f[3], 1);
  voir(banc, f[3], "pelkor-d");

  /* A new generation asks again about every tracked file, 1000 ms later. */
  appli_commande(banc->appli, "envoie 1 {\"gen\":7}");
  g_autofree char* l3 = banc_evenement_en_avancant(banc);
  g_auto(GStrv) c3 = requete_chemins(l3 + strlen("ligne 1 "));
  g_assert_cmpuint(g_strv_length(c3), ==, 4);
  GString* mots = g_string_new("[");
  for (guint i = 0; c3[i]; i++) {
    const char* mot = g_str_has_suffix(c3[i], "f00000")   ? "null"
                      : g_str_has_suffix(c3[i], "f00001") ? "\"?\""
                      : g_str_has_suffix(c3[i], "f00002") ? "\"c\""
                                                          : "\"d\"";
    g_string_append_printf(mots, "%s%s", i ? "," : "", mot);
  }
  g_string_append(mots, "]");
  repondre(banc, requete_id(l3 + strlen("ligne 1 ")), mots->str);
  g_string_free(mots, TRUE);
  banc_attendre_invalidations(f[2], 1);
  const guint apres_l3[] = {0, 1, 1, 1};
  for (guint i = 0; i < 4; i++) g_assert_cmpuint(fichier_test_invalidations(f[i]), ==, apres_l3[i]);
  liberer_fichiers(f, 4);
  banc_fin(banc);
}

/* When the connection is lost, exactly the files that showed an emblem are asked about again, and
 * find no word; after reconnecting, every tracked file is asked about. */
static void perte(void) {
  Banc* banc = banc_nouveau();
  banc_connecter(banc);
  FichierTest** f = fichiers_numerotes(3);
  for (guint i = 0; i < 3; i++) voir(banc, f[i], "");
  g_autofree char* l1 = appli_ligne(banc->appli, 1);
  repondre(banc, requete_id(l1), "[\"a\",\"\"]");
  banc_attendre_invalidations(f[0], 1);
  voir(banc, f[0], "pelkor-a");
  voir(banc, f[1], "");
  banc_couper(banc, 1);
  const guint apres[] = {2, 0, 0};
  for (guint i = 0; i < 3; i++) g_assert_cmpuint(fichier_test_invalidations(f[i]), ==, apres[i]);
  voir(banc, f[0], "");
  banc_attendre_en_avancant(banc, "connexion 2");
  g_autofree char* etat = appli_ligne(banc->appli, 2);
  g_autofree char* l2 = appli_ligne(banc->appli, 2);
  g_assert_cmpuint(requete_nombre_chemins(l2), ==, 3);
  liberer_fichiers(f, 3);
  banc_fin(banc);
}

/* At 20000 tracked files, a new one empties the tracking tables first; the words stay. */
static void suivi_20000(void) {
  Banc* banc = banc_nouveau();
  banc_connecter(banc);
  appli_commande(banc->appli, "auto pastilles mot=a");
  enum { N = 20001 };
  FichierTest** f = fichiers_numerotes(N);
  voir(banc, f[0], "");
  voir(banc, f[1], "");
  g_autofree char* l1 = appli_ligne(banc->appli, 1);
  banc_attendre_invalidations(f[1], 1);
  voir(banc, f[0], "pelkor-a");
  voir(banc, f[1], "pelkor-a");
  appli_commande(banc->appli, "auto pastilles non");
  for (guint i = 2; i < N - 1; i++) voir(banc, f[i], "");
  for (guint demandes = 0; demandes < N - 3;) {
    g_autofree char* ligne = appli_ligne(banc->appli, 1);
    demandes += requete_nombre_chemins(ligne);
  }
  voir(banc, f[N - 1], "");
  g_autofree char* dernier = appli_ligne(banc->appli, 1);
  g_assert_cmpuint(requete_nombre_chemins(dernier), ==, 1);
  /* f[1] is tracked again and still finds its word; f[0] is no longer tracked. */
  voir(banc, f[1], "pelkor-a");
  banc_couper(banc, 1);
  g_assert_cmpuint(fichier_test_invalidations(f[0]), ==, 1);
  g_assert_cmpuint(fichier_test_invalidations(f[1]), ==, 2);
  liberer_fichiers(f, N);
  banc_fin(banc);
}

/* A file finalised after a newer one took its path leaves the newer entry in place; a finalised
 * file is forgotten. */
static void references_faibles(void) {
  Banc* banc = banc_nouveau();
  banc_connecter(banc);
  appli_commande(banc->appli, "auto pastilles mot=a");
  FichierTest* ancien = fichier_test_new(RACINE "/p");
  FichierTest* parti = fichier_test_new(RACINE "/q");
  voir(banc, ancien, "");
  voir(banc, parti, "");
  g_autofree char* l1 = appli_ligne(banc->appli, 1);
  banc_attendre_invalidations(parti, 1);
  banc_attendre_invalidations(ancien, 1);
  voir(banc, parti, "pelkor-a");
  g_autoptr(FichierTest) nouveau = fichier_test_new(RACINE "/p");
  voir(banc, nouveau, "pelkor-a");
  g_object_unref(ancien);
  g_object_unref(parti);
  banc_couper(banc, 1);
  g_assert_cmpuint(fichier_test_invalidations(nouveau), ==, 1);
  banc_fin(banc);
}

static void pousser(Banc* banc, const char* membres, const char* temoin) {
  appli_commande(banc->appli, "envoie 1 {%s,\"racines\":[\"" RACINE "\",\"%s\"]}", membres, temoin);
  g_autofree char* chemin = g_strconcat(temoin, "/x", NULL);
  banc_attendre_racine(banc, chemin);
  /* Past the refresh delay and the batch delay that would follow it. */
  banc_avancer(2000);
  banc_avancer(200);
}

/* Only a push whose generation differs from the stored one starts a refresh; a reply carrying
 * roots stores its generation, 0 when it has none, and starts nothing. */
static void generation(void) {
  Banc* banc = banc_nouveau();
  banc_connecter(banc);
  g_autoptr(FichierTest) f = fichier_test_new(RACINE "/a");
  g_autoptr(FichierTest) temoin = fichier_test_new(RACINE "/b");
  voir(banc, f, "");
  g_autofree char* l1 = appli_ligne(banc->appli, 1);
  repondre(banc, requete_id(l1), "[\"a\"]");
  banc_attendre_invalidations(f, 1);

  pousser(banc, "\"gen\":1,\"pret\":true", "/p1"); /* the generation of the "etat" reply */
  pousser(banc, "\"gen\":2", "/p2");
  g_autofree char* l2 = appli_ligne(banc->appli, 1);
  g_auto(GStrv) c2 = requete_chemins(l2);
  g_assert_cmpstr(c2[0], ==, RACINE "/a");
  /* Roots without a generation: 0. */
  appli_commande(banc->appli,
                 "envoie 1 {\"id\":" ID ",\"r\":{\"racines\":[\"" RACINE "\",\"/p3\"]}}",
                 requete_id(l2));
  banc_attendre_racine(banc, "/p3/x");
  pousser(banc, "\"gen\":0", "/p4");
  pousser(banc, "\"gen\":2", "/p5");
  g_autofree char* l3 = appli_ligne(banc->appli, 1);
  g_assert_cmpint(requete_id(l3), ==, requete_id(l2) + 1);
  /* Nothing else was asked meanwhile: the next request is the witness's own. */
  voir(banc, temoin, "");
  g_autofree char* l4 = appli_ligne(banc->appli, 1);
  g_auto(GStrv) c4 = requete_chemins(l4);
  g_assert_cmpstr(c4[0], ==, RACINE "/b");
  banc_fin(banc);
}

/* A refresh that comes after the loss of the connection keeps its paths waiting; the next
 * connection still asks for them, 100 ms after it starts. */
static void lot_en_attente(void) {
  Banc* banc = banc_nouveau();
  banc_connecter(banc);
  appli_commande(banc->appli, "auto pastilles mot=a");
  g_autoptr(FichierTest) f = fichier_test_new(RACINE "/a");
  voir(banc, f, "");
  g_autofree char* l1 = appli_ligne(banc->appli, 1);
  banc_attendre_invalidations(f, 1);
  appli_commande(banc->appli, "envoie 1 {\"gen\":2,\"racines\":[\"" RACINE "\",\"/p1\"]}");
  banc_attendre_racine(banc, "/p1/x");
  banc_couper(banc, 1);
  /* The refresh, then its batch, while disconnected. */
  banc_avancer(1000);
  banc_avancer(200);
  banc_attendre_en_avancant(banc, "connexion 2");
  g_autofree char* etat = appli_ligne(banc->appli, 2);
  g_autofree char* l2 = banc_evenement_en_avancant(banc);
  g_assert_cmpstr(l2, ==,
                  "ligne 2 {\"v\":1,\"id\":4,\"q\":\"pastilles\",\"chemins\":[\"" RACINE "/a\"]}");
  banc_fin(banc);
}

void ajouter_cas_pastilles(void) {
  ajouter_cas("/pastilles/lots", lots);
  ajouter_cas("/pastilles/invalidations", invalidations);
  ajouter_cas("/pastilles/perte", perte);
  ajouter_cas("/pastilles/suivi-20000", suivi_20000);
  ajouter_cas("/pastilles/references-faibles", references_faibles);
  ajouter_cas("/pastilles/generation", generation);
  ajouter_cas("/pastilles/lot-en-attente", lot_en_attente);
}
