#include "banc.h"

#include <glib/gstdio.h>
#include <gmodule.h>
#include <json-glib/json-glib.h>

/* The module loader of a file manager: opens the shared object, finds the three entry points and
 * initialises the module; the module stays loaded, as its types must. */
typedef struct {
  /* The parent instance must stay the first member: charger, decharger and banc_charger cast a
     GTypeModule* straight to ModuleHote*. */
  GTypeModule parent_instance;
  /* The three entry points, filled by charger from the shared object's symbols before any of them
     is called. */
  void (*initialiser)(GTypeModule*);
  void (*lister)(const GType**, int*);
  void (*arreter)(void);
} ModuleHote;

typedef struct {
  GTypeModuleClass parent_class;
} ModuleHoteClass;

/* Instances are created only in banc_charger, and g_type_module_use is what triggers charger. */
G_DEFINE_TYPE(ModuleHote, module_hote, G_TYPE_TYPE_MODULE)

static gboolean charger(GTypeModule* module) {
  ModuleHote* hote = (ModuleHote*)module;
  /* Lazy binding resolves functions on first call; local binding keeps the module's symbols out of
     the global namespace. A missing file aborts the test instead of making load return FALSE. */
  GModule* bibliotheque = g_module_open(PELKOR_NAUTILUS, G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL);
  g_assert_nonnull(bibliotheque);
  /* The GModule handle is neither kept nor closed; resident also keeps any later close from
     unmapping the code behind the types the module registers. */
  g_module_make_resident(bibliotheque);
  g_assert_true(
      g_module_symbol(bibliotheque, "nautilus_module_initialize", (gpointer*)&hote->initialiser));
  g_assert_true(
      g_module_symbol(bibliotheque, "nautilus_module_list_types", (gpointer*)&hote->lister));
  g_assert_true(
      g_module_symbol(bibliotheque, "nautilus_module_shutdown", (gpointer*)&hote->arreter));
  /* The module gets this GTypeModule so that its types are registered as dynamic types of it. Any
     failure aborts earlier through an assertion, so charger always returns TRUE. */
  hote->initialiser(module);
  return TRUE;
}

/* Runs only when the use count falls back to zero. banc_charger calls g_type_module_use once and
   never the matching unuse, so in these tests the shutdown entry point is not reached. */
static void decharger(GTypeModule* module) {
  ((ModuleHote*)module)->arreter();
}

static void module_hote_class_init(ModuleHoteClass* klass) {
  klass->parent_class.load = charger;
  klass->parent_class.unload = decharger;
}

static void module_hote_init(ModuleHote* hote) {
  (void)hote;
}

/* The window that Nautilus hands to the menu providers is a GTK widget. The host does not link GTK:
 * it registers, under GTK's names, the widget type and a window type derived from it, which is all
 * that the interface checks. */
static GtkWidget* nouvelle_fenetre(void) {
  /* Zero until the first call; both names can be registered only once per process, so every later
     bench reuses the same types. */
  static GType fenetre;
  if (!fenetre) {
    /* Abstract, with the class and instance sizes of GInitiallyUnowned: no fields of its own, just
       the type name and ancestry that GTK_IS_WIDGET checks look at. */
    GType widget = g_type_register_static_simple(
        G_TYPE_INITIALLY_UNOWNED, "GtkWidget", sizeof(GInitiallyUnownedClass), NULL,
        sizeof(GInitiallyUnowned), NULL, G_TYPE_FLAG_ABSTRACT);
    fenetre = g_type_register_static_simple(widget, "GtkWindow", sizeof(GInitiallyUnownedClass),
                                            NULL, sizeof(GInitiallyUnowned), NULL, 0);
  }
  /* The new object is floating; ref_sink turns that into a reference the bench owns and banc_fin
     drops. */
  return g_object_ref_sink(g_object_new(fenetre, NULL));
}

Banc* banc_nouveau(void) {
  Banc* banc = g_new0(Banc, 1);
  banc->donnees = g_dir_make_tmp("pelkor-nautilus-XXXXXX", NULL);
  g_assert_nonnull(banc->donnees);
  /* Overwritten for the whole process, so every later lookup of the user data directory lands in
     this temporary tree. */
  g_setenv("XDG_DATA_HOME", banc->donnees, TRUE);
  banc->gestionnaire = g_build_filename(banc->donnees, "rodor.pelkor.bureau", "gestionnaire", NULL);
  /* g_mkdir_with_parents returns 0 on success, including when the directory already exists. */
  g_assert_cmpint(g_mkdir_with_parents(banc->gestionnaire, 0700), ==, 0);
  banc->prise = g_build_filename(banc->gestionnaire, "finder.sock", NULL);
  return banc;
}

/* Removes depth-first, so every directory is empty by the time g_remove reaches it. A symbolic
   link is removed as a link and never followed; a plain file fails g_dir_open and is removed
   directly. Any failed removal aborts the test. */
static void supprimer_arbre(const char* chemin) {
  GDir* dossier = g_file_test(chemin, G_FILE_TEST_IS_SYMLINK) ? NULL : g_dir_open(chemin, 0, NULL);
  if (dossier) {
    for (const char* nom; (nom = g_dir_read_name(dossier));) {
      g_autofree char* dedans = g_build_filename(chemin, nom, NULL);
      supprimer_arbre(dedans);
    }
    g_dir_close(dossier);
  }
  g_assert_cmpint(g_remove(chemin), ==, 0);
}

void banc_fin(Banc* banc) {
  /* Stopped before the tree is removed, because finder.sock lies inside it. */
  if (banc->appli) appli_arreter(banc->appli);
  supprimer_arbre(banc->donnees);
  g_clear_object(&banc->extension);
  g_clear_object(&banc->fenetre);
  g_free(banc->prise);
  g_free(banc->gestionnaire);
  g_free(banc->donnees);
  g_free(banc);
}

/* The text is written as given, without validation, so tests can pass malformed or odd root lists
   on purpose; -1 means the text is NUL-terminated. */
void banc_racines(Banc* banc, const char* texte) {
  g_autofree char* fichier = g_build_filename(banc->gestionnaire, "racines.json", NULL);
  g_assert_true(g_file_set_contents(fichier, texte, -1, NULL));
}

void banc_appli(Banc* banc, int uid) {
  banc->appli = appli_demarrer(banc->prise, uid);
}

void banc_charger(Banc* banc) {
  GTypeModule* module = g_object_new(module_hote_get_type(), NULL);
  g_type_module_set_name(module, "pelkor-nautilus");
  g_assert_true(g_type_module_use(module));
  const GType* types = NULL;
  int n = 0;
  ((ModuleHote*)module)->lister(&types, &n);
  g_assert_cmpint(n, ==, 1);
  g_assert_cmpstr(g_type_name(types[0]), ==, "PelkorExtension");
  /* Exactly one exported type is allowed, and it must carry that name. */
  banc->extension = g_object_new(types[0], NULL);
  banc->fenetre = nouvelle_fenetre();
  g_assert_true(NAUTILUS_IS_INFO_PROVIDER(banc->extension));
  g_assert_true(NAUTILUS_IS_MENU_PROVIDER(banc->extension));
}

void banc_connecter(Banc* banc) {
  banc_racines(banc, "{\"racines\":[\"" RACINE "\"]}");
  banc_appli(banc, -1);
  appli_commande(banc->appli, "auto etat {\"racines\":[\"" RACINE "\"],\"gen\":1,\"pret\":true}");
  banc_charger(banc);
  appli_attendre(banc->appli, "connexion 1");
  g_autofree char* etat = appli_ligne(banc->appli, 1);
  g_assert_cmpstr(etat, ==, "{\"v\":1,\"id\":1,\"q\":\"etat\"}");
}

void banc_avancer(long long millisecondes) {
  horloge_avancer(millisecondes);
  /* A non-blocking pass may make further sources ready, so it repeats until a pass dispatches
     nothing. */
  while (g_main_context_iteration(NULL, FALSE)) {
  }
}

void banc_patienter(void) {
  for (int i = 0; i < 20; i++) {
    g_usleep(10000);
    banc_avancer(0);
  }
}

char* banc_evenement_en_avancant(Banc* banc) {
  while (appli_en_attente(banc->appli) == 0) {
    horloge_avancer(100);
    while (g_main_context_iteration(NULL, FALSE)) {
    }
    g_usleep(1000);
  }
  return appli_evenement(banc->appli);
}

void banc_attendre_en_avancant(Banc* banc, const char* attendu) {
  g_autofree char* evenement = banc_evenement_en_avancant(banc);
  g_assert_cmpstr(evenement, ==, attendu);
}

void banc_attendre_invalidations(FichierTest* fichier, guint n) {
  while (fichier_test_invalidations(fichier) < n) g_main_context_iteration(NULL, TRUE);
  g_assert_cmpuint(fichier_test_invalidations(fichier), ==, n);
}

static void mise_a_jour_finie(void) {
  g_error("an update that completed at once was also reported through its closure");
}

/* As Nautilus asks: with the closure that a later completion would call, and a place for the
 * handle of an update still in progress. */
char* banc_emblemes(Banc* banc, FichierTest* fichier) {
  /* The new closure is floating: ref brings the count to two, sink drops the floating one, and the
     unref below drops the last one the bench holds. */
  GClosure* fin = g_closure_ref(g_cclosure_new(G_CALLBACK(mise_a_jour_finie), NULL, NULL));
  g_closure_sink(fin);
  /* The handle starts non-NULL, the bench's own address, so the assertion below proves the
     extension wrote NULL into it. */
  NautilusOperationHandle* operation = (NautilusOperationHandle*)banc;
  NautilusOperationResult r = nautilus_info_provider_update_file_info(
      NAUTILUS_INFO_PROVIDER(banc->extension), NAUTILUS_FILE_INFO(fichier), fin, &operation);
  g_closure_unref(fin);
  g_assert_cmpint(r, ==, NAUTILUS_OPERATION_COMPLETE);
  g_assert_null(operation);
  return fichier_test_emblemes(fichier);
}

GList* banc_menu(Banc* banc, GList* fichiers) {
  return nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(banc->extension),
                                               banc->fenetre, fichiers);
}

GList* banc_menu_fond(Banc* banc, FichierTest* dossier) {
  return nautilus_menu_provider_get_background_items(NAUTILUS_MENU_PROVIDER(banc->extension),
                                                     banc->fenetre, NAUTILUS_FILE_INFO(dossier));
}

/* An empty list gives "". Two items give "name1 label1 | name2 label2"; each item must also have
   an empty tip and no icon. The caller keeps the list. */
char* banc_decrire(GList* elements) {
  GString* texte = g_string_new(NULL);
  for (GList* l = elements; l; l = l->next) {
    g_autofree char* nom = NULL;
    g_autofree char* libelle = NULL;
    g_autofree char* astuce = NULL;
    g_autofree char* icone = NULL;
    g_object_get(l->data, "name", &nom, "label", &libelle, "tip", &astuce, "icon", &icone, NULL);
    /* No tip shows: the empty one, which every release accepts. */
    g_assert_cmpstr(astuce, ==, "");
    g_assert_null(icone);
    g_string_append_printf(texte, "%s%s %s", texte->len ? " | " : "", nom, libelle);
  }
  return g_string_free(texte, FALSE);
}

char* banc_chemins(NautilusMenuItem* element) {
  /* The array stored on the item by the extension under "pelkor-chemins"; its strings are joined
     without copying the array. */
  GPtrArray* chemins = g_object_get_data(G_OBJECT(element), "pelkor-chemins");
  g_assert_nonnull(chemins);
  GString* texte = g_string_new(NULL);
  for (guint i = 0; i < chemins->len; i++)
    g_string_append_printf(texte, "%s%s", i ? " " : "", (const char*)chemins->pdata[i]);
  return g_string_free(texte, FALSE);
}

/* The object belongs to the parser's tree and lives only as long as the parser; every caller takes
   what it needs before its autoptr frees the parser. */
static JsonObject* requete(JsonParser* analyseur, const char* ligne) {
  g_assert_true(json_parser_load_from_data(analyseur, ligne, -1, NULL));
  return json_node_get_object(json_parser_get_root(analyseur));
}

gint64 requete_id(const char* ligne) {
  g_autoptr(JsonParser) analyseur = json_parser_new();
  return json_object_get_int_member(requete(analyseur, ligne), "id");
}

char* requete_q(const char* ligne) {
  g_autoptr(JsonParser) analyseur = json_parser_new();
  return g_strdup(json_object_get_string_member(requete(analyseur, ligne), "q"));
}

guint requete_nombre_chemins(const char* ligne) {
  g_autoptr(JsonParser) analyseur = json_parser_new();
  return json_array_get_length(json_object_get_array_member(requete(analyseur, ligne), "chemins"));
}

/* A NULL-terminated copy for g_strfreev, with one entry per element of "chemins". */
char** requete_chemins(const char* ligne) {
  g_autoptr(JsonParser) analyseur = json_parser_new();
  JsonArray* chemins = json_object_get_array_member(requete(analyseur, ligne), "chemins");
  char** texte = g_new0(char*, json_array_get_length(chemins) + 1);
  for (guint i = 0; i < json_array_get_length(chemins); i++)
    texte[i] = g_strdup(json_array_get_string_element(chemins, i));
  return texte;
}

GStrv banc_textes_profonds(void) {
  /* The shared tail of 100 000 opening brackets; each result is a prefix from entrees followed by
     it, four strings plus the terminating NULL. */
  g_autofree char* crochets = g_strnfill(100000, '[');
  const char* entrees[] = {"", "['\"',", "[/*\"*/", "{\"a\":'\"',\"b\":"};
  GStrv textes = g_new0(char*, G_N_ELEMENTS(entrees) + 1);
  for (guint i = 0; i < G_N_ELEMENTS(entrees); i++)
    textes[i] = g_strconcat(entrees[i], crochets, NULL);
  return textes;
}

void banc_couper(Banc* banc, int k) {
  appli_commande(banc->appli, "brut %d ff0a", k);
  g_autofree char* fin = g_strdup_printf("fin %d", k);
  appli_attendre(banc->appli, fin);
}

gboolean banc_sous_racine(Banc* banc, const char* chemin) {
  g_autoptr(FichierTest) fichier = fichier_test_new(chemin);
  GList* fichiers = g_list_append(NULL, fichier);
  GList* elements = banc_menu(banc, fichiers);
  /* Exactly two items means the copy item appears next to the send item; outside the roots the
     menu holds the send item alone. */
  gboolean sous = g_list_length(elements) == 2;
  g_list_free_full(elements, g_object_unref);
  g_list_free(fichiers);
  return sous;
}

void banc_attendre_racine(Banc* banc, const char* chemin) {
  while (!banc_sous_racine(banc, chemin)) g_main_context_iteration(NULL, TRUE);
}

void banc_choisir(Banc* banc, FichierTest* fichier, const char* mot) {
  GList* fichiers = g_list_append(NULL, fichier);
  GList* elements = banc_menu(banc, fichiers);
  g_list_free(fichiers);
  gboolean trouve = FALSE;
  for (GList* l = elements; l; l = l->next) {
    g_autofree char* nom = NULL;
    g_object_get(l->data, "name", &nom, NULL);
    /* Matching is by suffix of the item name, so "envoyer" matches "Pelkor::envoyer". Every
       matching item is activated, not only the first. */
    if (g_str_has_suffix(nom, mot)) {
      nautilus_menu_item_activate(l->data);
      trouve = TRUE;
    }
  }
  g_assert_true(trouve);
  /* The items are released only after activation, so each stays alive while it is activated. */
  g_list_free_full(elements, g_object_unref);
}
