/* The Nautilus extension: the module entry points, the PelkorExtension type with its emblems and
 * its context menus. The type holds nothing: every instance works on the one process-wide client.
 */
#include <gmodule.h>
#include <nautilus-extension.h>

#include "client.h"
#include "racines.h"

/* A selection of more than this many files gets no menu at all: with 256 paths already gathered
   and one more file left, nautilus_get_file_items returns NULL. */
#define ELEMENTS_MAX 256

/* Read by nobody: tells which application this module belongs to. */
__attribute__((used)) static const char marque[] = "pelkor-service=rodor.pelkor.bureau";

typedef struct {
  GObject parent_instance;
} PelkorExtension;

typedef struct {
  GObjectClass parent_class;
} PelkorExtensionClass;

/* Exported from the shared module so that the file manager can find these entry points by name
   when it loads it. */
G_MODULE_EXPORT GType pelkor_extension_get_type(void);
G_MODULE_EXPORT void nautilus_module_initialize(GTypeModule* module);
G_MODULE_EXPORT void nautilus_module_list_types(const GType** types, int* num_types);
G_MODULE_EXPORT void nautilus_module_shutdown(void);

static void pelkor_extension_info_provider_iface_init(NautilusInfoProviderInterface* iface);
static void pelkor_extension_menu_provider_iface_init(NautilusMenuProviderInterface* iface);

/* Defines pelkor_extension_register_type and pelkor_extension_get_type, and needs the three empty
   hooks below. The type belongs to the GTypeModule, so it must be registered in
   nautilus_module_initialize before nautilus_module_list_types asks for its GType. */
G_DEFINE_DYNAMIC_TYPE_EXTENDED(
    PelkorExtension, pelkor_extension, G_TYPE_OBJECT, 0,
    G_IMPLEMENT_INTERFACE_DYNAMIC(NAUTILUS_TYPE_INFO_PROVIDER,
                                  pelkor_extension_info_provider_iface_init)
        G_IMPLEMENT_INTERFACE_DYNAMIC(NAUTILUS_TYPE_MENU_PROVIDER,
                                      pelkor_extension_menu_provider_iface_init))

static GType liste_types[1];

static void pelkor_extension_class_init(PelkorExtensionClass* klass) {
  (void)klass;
}
static void pelkor_extension_class_finalize(PelkorExtensionClass* klass) {
  (void)klass;
}
static void pelkor_extension_init(PelkorExtension* self) {
  (void)self;
}

/* The local path of a file, when it has one that the protocol can carry. */
static char* chemin_de(NautilusFileInfo* fichier) {
  /* A location with no local path gives NULL here. chemin_valable then refuses a path that is not
     absolute, is shorter than 2 bytes (so "/" itself), is longer than 4096 bytes or is not UTF-8. */
  g_autoptr(GFile) lieu = nautilus_file_info_get_location(fichier);
  g_autofree char* chemin = lieu ? g_file_get_path(lieu) : NULL;
  /* g_steal_pointer passes ownership to the caller; on every other path g_autofree releases the
     string. */
  return chemin && chemin_valable(chemin) ? g_steal_pointer(&chemin) : NULL;
}

/* Emblems */

static NautilusOperationResult pelkor_extension_update_file_info(NautilusInfoProvider* provider,
                                                                 NautilusFileInfo* file,
                                                                 GClosure* update_complete,
                                                                 NautilusOperationHandle** handle) {
  (void)provider;
  (void)update_complete;
  /* Nothing is ever left pending, so there is never a handle to give back. */
  if (handle) *handle = NULL;
  g_autofree char* chemin = chemin_de(file);
  /* Files outside every root get neither an emblem nor a request; porte is FALSE for all paths
     until roots have been set. */
  if (!chemin || !porte(chemin)) return NAUTILUS_OPERATION_COMPLETE;
  suivre_fichier(file, chemin);
  /* A hit, even the empty word, is recorded in affichees as shown. The empty word adds no emblem;
     the word "x" becomes the emblem "pelkor-x". */
  const char* mot = g_hash_table_lookup(cache, chemin);
  if (mot) {
    g_hash_table_replace(affichees, g_strdup(chemin), g_strdup(mot));
    if (*mot) {
      g_autofree char* embleme = g_strconcat("pelkor-", mot, NULL);
      nautilus_file_info_add_emblem(file, embleme);
    }
  } else {
    /* On a miss, a badge is asked for only while connected, and any word recorded earlier is
       dropped, since the file now shows none. */
    if (sortie) demander_pastille(chemin);
    g_hash_table_remove(affichees, chemin);
  }
  return NAUTILUS_OPERATION_COMPLETE;
}

/* The update is always finished before it returns: nothing is ever pending. */
static void pelkor_extension_cancel_update(NautilusInfoProvider* provider,
                                           NautilusOperationHandle* handle) {
  (void)provider;
  (void)handle;
}

static void pelkor_extension_info_provider_iface_init(NautilusInfoProviderInterface* iface) {
  iface->update_file_info = pelkor_extension_update_file_info;
  iface->cancel_update = pelkor_extension_cancel_update;
}

/* Menus */

static NautilusMenuItem* nouvel_element(const char* nom, const char* libelle, const char* mot,
                                        GPtrArray* chemins) {
  /* The empty tip shows none: releases before 42 refuse a NULL tip and give no item at all. */
  NautilusMenuItem* element = nautilus_menu_item_new(nom, libelle, "", NULL);
  /* Every item of one menu holds the same array; the last one to go releases it. */
  g_object_set_data_full(G_OBJECT(element), "pelkor-chemins", g_ptr_array_ref(chemins),
                         (GDestroyNotify)g_ptr_array_unref);
  /* mot is always one of the string literals passed by elements_du_menu, so it needs no destroy
     notify; geste receives it as its user data. */
  g_signal_connect_data(element, "activate", G_CALLBACK(geste), (gpointer)mot, NULL, 0);
  return element;
}

/* "Copier le lien" is offered only when every path lies under a root, and it comes first;
   "Envoyer" is always offered. fond gives the background menu its own item names. */
static GList* elements_du_menu(GPtrArray* chemins, gboolean fond) {
  gboolean tous_portes = TRUE;
  for (guint i = 0; i < chemins->len && tous_portes; i++) tous_portes = porte(chemins->pdata[i]);
  GList* elements = NULL;
  if (tous_portes)
    elements = g_list_append(
        elements, nouvel_element(fond ? "Pelkor::fond::copier-lien" : "Pelkor::copier-lien",
                                 "Copier le lien de partage", "copier-lien", chemins));
  return g_list_append(elements, nouvel_element(fond ? "Pelkor::fond::envoyer" : "Pelkor::envoyer",
                                                "Envoyer avec Pelkor\u2026", "envoyer", chemins));
}

static GList* pelkor_extension_get_file_items(NautilusMenuProvider* provider, GtkWidget* window,
                                              GList* files) {
  (void)provider;
  (void)window;
  if (!files) return NULL;
  g_autoptr(GPtrArray) chemins = g_ptr_array_new_with_free_func(g_free);
  for (GList* l = files; l; l = l->next) {
    /* Checked before each add, so at most ELEMENTS_MAX paths are kept. A single file without a
       usable path cancels the whole menu, and g_autoptr frees the paths gathered so far. */
    if (chemins->len == ELEMENTS_MAX) return NULL;
    char* chemin = chemin_de(l->data);
    if (!chemin) return NULL;
    g_ptr_array_add(chemins, chemin);
  }
  /* g_autoptr drops this function's reference on return; each item keeps its own. */
  return elements_du_menu(chemins, FALSE);
}

static GList* pelkor_extension_get_background_items(NautilusMenuProvider* provider,
                                                    GtkWidget* window,
                                                    NautilusFileInfo* current_folder) {
  (void)provider;
  (void)window;
  g_autofree char* chemin = chemin_de(current_folder);
  /* Only a folder under a root gets items, so its menu always holds both of them. */
  if (!chemin || !porte(chemin)) return NULL;
  g_autoptr(GPtrArray) chemins = g_ptr_array_new_with_free_func(g_free);
  /* Stolen so that the array alone frees the path. */
  g_ptr_array_add(chemins, g_steal_pointer(&chemin));
  return elements_du_menu(chemins, TRUE);
}

static void pelkor_extension_menu_provider_iface_init(NautilusMenuProviderInterface* iface) {
  iface->get_file_items = pelkor_extension_get_file_items;
  iface->get_background_items = pelkor_extension_get_background_items;
}

/* Module entry points */

void nautilus_module_initialize(GTypeModule* module) {
  /* The type is registered first, then the tables and the roots from racines.json are set up, all
     before connecter runs. */
  pelkor_extension_register_type(module);
  creer_tables();
  relire_racines_du_disque();
  connecter();
}

void nautilus_module_list_types(const GType** types, int* num_types) {
  /* Static, so the array that *types points to outlives this call. */
  liste_types[0] = pelkor_extension_get_type();
  *types = liste_types;
  *num_types = 1;
}

/* The client's state lives as long as the file manager. */
void nautilus_module_shutdown(void) {}
