/*
 * Checks the built module itself. It looks for a marker in its bytes, then exercises loading,
 * emblem updates with nobody listening, cancelling, and a second extension instance.
 * interface_stricte then calls each interface entry point with an argument the interface rejects.
 * It expects the matching critical message, which g_test_expect_message keeps from ending the
 * test. _GNU_SOURCE makes memmem available.
 */
#define _GNU_SOURCE
#include <stdlib.h>
#include <string.h>

#include "banc.h"
#include "cas.h"

static void module_se_charge(void) {
  g_autofree char* contenu = NULL;
  gsize taille = 0;
  g_assert_true(g_file_get_contents(PELKOR_NAUTILUS, &contenu, &taille, NULL));
  const char marque[] = "pelkor-service=rodor.pelkor.bureau";
  /* sizeof counts the terminating NUL, so the marker must appear followed by a NUL byte, not only
     as the start of a longer string. */
  g_assert_nonnull(memmem(contenu, taille, marque, sizeof marque));

  Banc* banc = banc_nouveau();
  banc_racines(banc, "{\"racines\":[\"" RACINE "\"]}");
  banc_charger(banc);
  /* Nothing listens yet: the update still completes at once, without emblem. */
  g_autoptr(FichierTest) distant = fichier_test_new(NULL);
  g_autoptr(FichierTest) local = fichier_test_new(RACINE "/a");
  /* The file without a local path and the one under the root both end with no emblem. */
  g_autofree char* e1 = banc_emblemes(banc, distant);
  g_autofree char* e2 = banc_emblemes(banc, local);
  g_assert_cmpstr(e1, ==, "");
  g_assert_cmpstr(e2, ==, "");
  /* Nothing is ever in progress: cancelling whatever handle does nothing. */
  nautilus_info_provider_cancel_update(NAUTILUS_INFO_PROVIDER(banc->extension),
                                       (NautilusOperationHandle*)banc);
  /* Instances hold nothing: a second one behaves alike. */
  g_autoptr(GObject) autre = g_object_new(G_OBJECT_TYPE(banc->extension), NULL);
  GList* fichiers = g_list_append(NULL, local);
  GList* elements =
      nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(autre), banc->fenetre, fichiers);
  g_assert_cmpuint(g_list_length(elements), ==, 2);
  g_list_free_full(elements, g_object_unref);
  g_list_free(fichiers);
  banc_fin(banc);
}

/* The interface refuses what the real library refuses, with a critical that ends a test: the
 * extension's own calls in the other cases are held to the same checks. */
static void sans_astuce(Banc* banc) {
  (void)banc;
  /* A NULL tip is rejected; banc_decrire relies on the empty tip instead. */
  g_assert_null(nautilus_menu_item_new("Pelkor::x", "x", NULL, NULL));
}
static void sans_nom(Banc* banc) {
  (void)banc;
  g_assert_null(nautilus_menu_item_new(NULL, "x", "", NULL));
}
static void menu_sans_fenetre(Banc* banc) {
  /* A NULL window with an empty selection. */
  g_assert_null(
      nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(banc->extension), NULL, NULL));
}
static void fenetre_qui_n_en_est_pas_une(Banc* banc) {
  g_autoptr(FichierTest) dossier = fichier_test_new(RACINE);
  /* A FichierTest passed as the window: a GObject that does not derive from the registered
     GtkWidget type. */
  g_assert_null(nautilus_menu_provider_get_background_items(
      NAUTILUS_MENU_PROVIDER(banc->extension), (GtkWidget*)dossier, NAUTILUS_FILE_INFO(dossier)));
}
static void fond_sans_dossier(Banc* banc) {
  /* The window passed where the current folder is expected. */
  g_assert_null(nautilus_menu_provider_get_background_items(
      NAUTILUS_MENU_PROVIDER(banc->extension), banc->fenetre, (NautilusFileInfo*)banc->fenetre));
}
static void sans_fermeture(Banc* banc) {
  g_autoptr(FichierTest) fichier = fichier_test_new(RACINE "/a");
  /* A place for the handle is given, but no closure. */
  NautilusOperationHandle* operation = NULL;
  g_assert_cmpint(
      nautilus_info_provider_update_file_info(NAUTILUS_INFO_PROVIDER(banc->extension),
                                              NAUTILUS_FILE_INFO(fichier), NULL, &operation),
      ==, NAUTILUS_OPERATION_FAILED);
}
static void sans_place_pour_l_operation(Banc* banc) {
  g_autoptr(FichierTest) fichier = fichier_test_new(RACINE "/a");
  /* A closure that would abort if it were ever invoked. */
  GClosure* fin = g_closure_ref(g_cclosure_new(G_CALLBACK(abort), NULL, NULL));
  g_closure_sink(fin);
  g_assert_cmpint(nautilus_info_provider_update_file_info(NAUTILUS_INFO_PROVIDER(banc->extension),
                                                          NAUTILUS_FILE_INFO(fichier), fin, NULL),
                  ==, NAUTILUS_OPERATION_FAILED);
  g_closure_unref(fin);
}
static void annulation_sans_operation(Banc* banc) {
  nautilus_info_provider_cancel_update(NAUTILUS_INFO_PROVIDER(banc->extension), NULL);
}

static void interface_stricte(void) {
  struct {
    void (*appel)(Banc*);
    const char* critique;
  } cas[] = {
      {sans_astuce, "*assertion 'tip != NULL' failed"},
      {sans_nom, "*assertion 'name != NULL' failed"},
      {menu_sans_fenetre, "*assertion 'GTK_IS_WIDGET*window*' failed"},
      {fenetre_qui_n_en_est_pas_une, "*assertion 'GTK_IS_WIDGET*window*' failed"},
      {fond_sans_dossier, "*assertion 'NAUTILUS_IS_FILE_INFO*current_folder*' failed"},
      {sans_fermeture, "*assertion 'update_complete != NULL' failed"},
      {sans_place_pour_l_operation, "*assertion 'handle != NULL' failed"},
      {annulation_sans_operation, "*assertion 'handle != NULL' failed"},
  };
  Banc* banc = banc_nouveau();
  banc_racines(banc, "{\"racines\":[\"" RACINE "\"]}");
  banc_charger(banc);
  for (guint i = 0; i < G_N_ELEMENTS(cas); i++) {
    /* The pattern is a glob; once it is expected, the critical no longer ends the test, and the
       next line checks that it was actually logged. */
    g_test_expect_message(NULL, G_LOG_LEVEL_CRITICAL, cas[i].critique);
    cas[i].appel(banc);
    g_test_assert_expected_messages();
  }
  banc_fin(banc);
}

void ajouter_cas_module(void) {
  ajouter_cas("/module/chargement", module_se_charge);
  ajouter_cas("/module/interface-stricte", interface_stricte);
}
