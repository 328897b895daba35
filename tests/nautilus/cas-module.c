#define _GNU_SOURCE
#include <string.h>

#include "banc.h"
#include "cas.h"

static void module_se_charge(void) {
  g_autofree char* contenu = NULL;
  gsize taille = 0;
  g_assert_true(g_file_get_contents(PELKOR_NAUTILUS, &contenu, &taille, NULL));
  const char marque[] = "pelkor-service=rodor.pelkor.bureau";
  g_assert_nonnull(memmem(contenu, taille, marque, sizeof marque));

  Banc* banc = banc_nouveau();
  banc_racines(banc, "{\"racines\":[\"" RACINE "\"]}");
  banc_charger(banc);
  /* Nothing listens yet: the update still completes at once, without emblem. */
  g_autoptr(FichierTest) distant = fichier_test_new(NULL);
  g_autoptr(FichierTest) local = fichier_test_new(RACINE "/a");
  g_autofree char* e1 = banc_emblemes(banc, distant);
  g_autofree char* e2 = banc_emblemes(banc, local);
  g_assert_cmpstr(e1, ==, "");
  g_assert_cmpstr(e2, ==, "");
  nautilus_info_provider_cancel_update(NAUTILUS_INFO_PROVIDER(banc->extension), NULL);
  /* Instances hold nothing: a second one behaves alike. */
  g_autoptr(GObject) autre = g_object_new(G_OBJECT_TYPE(banc->extension), NULL);
  GList* fichiers = g_list_append(NULL, local);
  GList* elements =
      nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(autre), NULL, fichiers);
  g_assert_cmpuint(g_list_length(elements), ==, 2);
  g_list_free_full(elements, g_object_unref);
  g_list_free(fichiers);
  banc_fin(banc);
}

void ajouter_cas_module(void) {
  ajouter_cas("/module/chargement", module_se_charge);
}
