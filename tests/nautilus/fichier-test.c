/*
 * Provides a NautilusFileInfo for the tests through three interface methods: the location given at
 * creation, emblem additions, and invalidation requests. Emblems build up in a GString until
 * fichier_test_emblemes takes and clears them, while invalidations only counts up.
 */
#include "fichier-test.h"

struct _FichierTest {
  GObject parent_instance;
  GFile* lieu;
  GString* emblemes;
  guint invalidations;
};

static void fichier_test_interface_init(NautilusFileInfoInterface* iface);

G_DEFINE_TYPE_WITH_CODE(FichierTest, fichier_test, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(NAUTILUS_TYPE_FILE_INFO, fichier_test_interface_init))

static GFile* lieu(NautilusFileInfo* fichier) {
  FichierTest* f = FICHIER_TEST(fichier);
  /* Each call hands out its own reference to the location. */
  return g_object_ref(f->lieu);
}

static void ajouter_embleme(NautilusFileInfo* fichier, const char* nom) {
  FichierTest* f = FICHIER_TEST(fichier);
  /* A space only between names: "a" then "b" gives "a b". */
  if (f->emblemes->len) g_string_append_c(f->emblemes, ' ');
  g_string_append(f->emblemes, nom);
}

static void invalider(NautilusFileInfo* fichier) {
  FICHIER_TEST(fichier)->invalidations++;
}

static void fichier_test_interface_init(NautilusFileInfoInterface* iface) {
  iface->get_location = lieu;
  iface->add_emblem = ajouter_embleme;
  iface->invalidate_extension_info = invalider;
}

static void fichier_test_finalize(GObject* objet) {
  FichierTest* f = FICHIER_TEST(objet);
  g_object_unref(f->lieu);
  g_string_free(f->emblemes, TRUE);
  G_OBJECT_CLASS(fichier_test_parent_class)->finalize(objet);
}

static void fichier_test_class_init(FichierTestClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = fichier_test_finalize;
}

/* lieu is set by fichier_test_new, not here. */
static void fichier_test_init(FichierTest* f) {
  f->emblemes = g_string_new(NULL);
}

FichierTest* fichier_test_new(const char* chemin) {
  FichierTest* f = g_object_new(FICHIER_TYPE_TEST, NULL);
  /* NULL gives an sftp location with no local path. */
  f->lieu = chemin ? g_file_new_for_path(chemin) : g_file_new_for_uri("sftp://hote/coffre/a");
  return f;
}

char* fichier_test_emblemes(FichierTest* f) {
  /* Returns a copy the caller frees and empties the record, so the next call shows only later
     emblems. */
  char* emblemes = g_strdup(f->emblemes->str);
  g_string_truncate(f->emblemes, 0);
  return emblemes;
}

guint fichier_test_invalidations(FichierTest* f) {
  return f->invalidations;
}
