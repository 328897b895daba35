/* Test host of the Nautilus extension: loads the built module as Nautilus does and drives it
 * against the stand-in desktop application. */
#include "cas.h"

#include <string.h>
#include <unistd.h>

static void lancer_a_part(gconstpointer cas) {
  if (g_test_subprocess()) {
    /* A case that waits for what never comes fails instead of hanging. */
    alarm(60);
    ((void (*)(void))cas)();
    return;
  }
  g_test_trap_subprocess(NULL, 0,
                         G_TEST_SUBPROCESS_INHERIT_STDOUT | G_TEST_SUBPROCESS_INHERIT_STDERR);
  g_test_trap_assert_passed();
}

static GPtrArray* noms;

void ajouter_cas(const char* chemin, void (*cas)(void)) {
  g_ptr_array_add(noms, (gpointer)chemin);
  g_test_add_data_func(chemin, (gconstpointer)cas, lancer_a_part);
}

static void sauter(gconstpointer raison) {
  g_test_skip(raison);
}

void ajouter_cas_saute(const char* chemin, const char* raison) {
  g_ptr_array_add(noms, (gpointer)chemin);
  g_test_add_data_func(chemin, raison, sauter);
}

/* A case asked for by name must exist: a misspelt name would otherwise run nothing and pass. */
static gboolean cas_demandes_connus(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i++) {
    if (strcmp(argv[i], "-p") != 0) continue;
    gboolean connu = FALSE;
    for (guint j = 0; j < noms->len && !connu; j++)
      connu = strcmp(noms->pdata[j], argv[i + 1]) == 0;
    if (!connu) return FALSE;
  }
  return TRUE;
}

int main(int argc, char** argv) {
  noms = g_ptr_array_new();
  int n = argc;
  char** arguments = g_memdup2(argv, sizeof(char*) * (gsize)(argc + 1));
  g_test_init(&argc, &argv, NULL);
  ajouter_cas_module();
  ajouter_cas_protocole();
  ajouter_cas_pastilles();
  ajouter_cas_menus();
  ajouter_cas_racines();
  ajouter_cas_gestes();
  gboolean connus = cas_demandes_connus(n, arguments);
  g_free(arguments);
  if (!connus) {
    g_printerr("unknown case\n");
    return 1;
  }
  return g_test_run();
}
