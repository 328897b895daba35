#include "banc.h"
#include "cas.h"

/* Each macro is "name label", the form in which banc_decrire prints one item. */
#define COPIER "Pelkor::copier-lien Copier le lien de partage"
#define ENVOYER "Pelkor::envoyer Envoyer avec Pelkor\xe2\x80\xa6"
#define FOND_COPIER "Pelkor::fond::copier-lien Copier le lien de partage"
#define FOND_ENVOYER "Pelkor::fond::envoyer Envoyer avec Pelkor\xe2\x80\xa6"

/* Paths RACINE/f0 to RACINE/f(n-1) in order; prepending then reversing avoids a walk per append.
   The caller owns the files. */
static GList* fichiers_sous_racine(guint n) {
  GList* fichiers = NULL;
  for (guint i = 0; i < n; i++) {
    g_autofree char* chemin = g_strdup_printf(RACINE "/f%u", i);
    fichiers = g_list_prepend(fichiers, fichier_test_new(chemin));
  }
  return g_list_reverse(fichiers);
}

/* Frees the items but leaves the list of files to the caller. */
static char* menu_de(Banc* banc, GList* fichiers) {
  GList* elements = banc_menu(banc, fichiers);
  char* texte = banc_decrire(elements);
  g_list_free_full(elements, g_object_unref);
  return texte;
}

static void menus_d_une_selection(void) {
  Banc* banc = banc_nouveau();
  banc_racines(banc, "{\"racines\":[\"" RACINE "\"]}");
  banc_charger(banc);

  /* An empty selection gives no list at all. */
  g_assert_null(banc_menu(banc, NULL));
  GList* fichiers = fichiers_sous_racine(256);
  g_autofree char* m256 = menu_de(banc, fichiers);
  g_assert_cmpstr(m256, ==, COPIER " | " ENVOYER);
  fichiers = g_list_append(fichiers, fichier_test_new(RACINE "/f256"));
  /* 256 files get both items, 257 get none: 256 is the largest selection served. */
  g_assert_null(banc_menu(banc, fichiers));
  g_list_free_full(fichiers, g_object_unref);

  /* One file outside the roots: only the send item, which acts on both files. */
  g_autoptr(FichierTest) dedans = fichier_test_new(RACINE "/a");
  g_autoptr(FichierTest) dehors = fichier_test_new("/ailleurs/b");
  /* NULL builds a file with no local path, used further down. */
  g_autoptr(FichierTest) distant = fichier_test_new(NULL);
  GList* melange = g_list_append(g_list_append(NULL, dedans), dehors);
  GList* elements = banc_menu(banc, melange);
  g_autofree char* m = banc_decrire(elements);
  g_assert_cmpstr(m, ==, ENVOYER);
  g_autofree char* chemins = banc_chemins(elements->data);
  /* The send item acts on the whole selection, in its order. */
  g_assert_cmpstr(chemins, ==, RACINE "/a /ailleurs/b");
  g_list_free_full(elements, g_object_unref);

  /* A file without a local path: no item at all. */
  melange = g_list_append(melange, distant);
  g_assert_null(banc_menu(banc, melange));
  g_list_free(melange);

  /* Both items of one menu share one array of paths. */
  GList* seul = g_list_append(NULL, dedans);
  elements = banc_menu(banc, seul);
  g_assert_cmpuint(g_list_length(elements), ==, 2);
  /* Pointer equality: one array object, not two arrays with equal contents. */
  g_assert_true(g_object_get_data(elements->data, "pelkor-chemins") ==
                g_object_get_data(elements->next->data, "pelkor-chemins"));
  g_list_free_full(elements, g_object_unref);
  g_list_free(seul);
  banc_fin(banc);
}

static void menus_du_fond(void) {
  Banc* banc = banc_nouveau();
  banc_racines(banc, "{\"racines\":[\"" RACINE "\"]}");
  banc_charger(banc);
  /* The root itself and any folder under it get both background items, each acting on that folder
     alone; a folder outside the roots or without a path gets none. */
  struct {
    const char* dossier;
    const char* attendu;
  } cas[] = {
      {RACINE "/dossier", FOND_COPIER " | " FOND_ENVOYER},
      {RACINE, FOND_COPIER " | " FOND_ENVOYER},
      {"/ailleurs", ""},
      {NULL, ""},
  };
  for (guint i = 0; i < G_N_ELEMENTS(cas); i++) {
    g_autoptr(FichierTest) dossier = fichier_test_new(cas[i].dossier);
    GList* elements = banc_menu_fond(banc, dossier);
    g_autofree char* m = banc_decrire(elements);
    g_assert_cmpstr(m, ==, cas[i].attendu);
    /* With no items this loop never runs, so a NULL folder is never compared. */
    for (GList* l = elements; l; l = l->next) {
      g_autofree char* chemins = banc_chemins(l->data);
      g_assert_cmpstr(chemins, ==, cas[i].dossier);
    }
    g_list_free_full(elements, g_object_unref);
  }
  banc_fin(banc);
}

/* Per the table: a root with a trailing slash, "/", a relative root and non-string entries give no
   root, so their paths get the send item only. "/b/Coffre" covers itself and what lies below it,
   but not "/b/Coffre2". */
static void regles_des_racines(void) {
  g_autofree char* long4096 = g_strnfill(4096, 'r');
  /* A slash followed by 4095 letters: 4096 bytes, still accepted as a root and as a path. */
  long4096[0] = '/';
  g_autofree char* long4097 = g_strnfill(4097, 's');
  long4097[0] = '/';
  Banc* banc = banc_nouveau();
  g_autofree char* racines = g_strdup_printf(
      "{\"racines\":[\"/a/Coffre/\",\"/b/Coffre\",\"/\",\"rel/c\",42,null,\"%s\",\"%s\"]}",
      long4096, long4097);
  banc_racines(banc, racines);
  banc_charger(banc);
  const char* sous = COPIER " | " ENVOYER;
  struct {
    const char* chemin;
    const char* menu;
  } cas[] = {
      {"/a/Coffre", ENVOYER},
      {"/a/Coffre/x", ENVOYER},
      {"/b/Coffre", sous},
      {"/b/Coffre/x/y", sous},
      {"/b/Coffre2", ENVOYER},
      {"/c/d", ENVOYER},
      {"/rel/c", ENVOYER},
      {long4096, sous},
      /* A path longer than 4096 bytes does not count at all. */
      {long4097, ""},
  };
  for (guint i = 0; i < G_N_ELEMENTS(cas); i++) {
    g_autoptr(FichierTest) fichier = fichier_test_new(cas[i].chemin);
    GList* fichiers = g_list_append(NULL, fichier);
    g_autofree char* m = menu_de(banc, fichiers);
    g_list_free(fichiers);
    /* g_error prints at most 60 bytes of the path, so the long cases do not flood the log. */
    if (g_strcmp0(m, cas[i].menu) != 0) g_error("%.60s: %s", cas[i].chemin, m);
  }
  banc_fin(banc);
}

/* No racines.json is written: the send item is still offered, but no emblem and no background
   menu. */
static void sans_racines(void) {
  Banc* banc = banc_nouveau();
  banc_charger(banc);
  g_autoptr(FichierTest) fichier = fichier_test_new(RACINE "/a");
  GList* fichiers = g_list_append(NULL, fichier);
  g_autofree char* m = menu_de(banc, fichiers);
  g_assert_cmpstr(m, ==, ENVOYER);
  g_list_free(fichiers);
  g_autofree char* emblemes = banc_emblemes(banc, fichier);
  g_assert_cmpstr(emblemes, ==, "");
  g_autoptr(FichierTest) dossier = fichier_test_new(RACINE);
  g_assert_null(banc_menu_fond(banc, dossier));
  banc_fin(banc);
}

void ajouter_cas_menus(void) {
  ajouter_cas("/menus/selection", menus_d_une_selection);
  ajouter_cas("/menus/fond", menus_du_fond);
  ajouter_cas("/menus/regles-des-racines", regles_des_racines);
  ajouter_cas("/menus/sans-racines", sans_racines);
}
