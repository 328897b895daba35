/* Stand-in for the version-1 Nautilus extension library: the two provider interfaces, the file
 * information interface and the menu item, as far as the extension and its tests use them. Each
 * function checks its arguments as the real library does in releases 3.30 to 42, taking the
 * strictest release where they differ: a failed check logs a critical and returns at once. */
#include <nautilus-extension.h>

/* The file manager links GTK and registers the widget type; this library does not link GTK and
 * finds the type by its name. Nothing is a widget while no such type exists. */
static gboolean est_un_widget(gpointer objet) {
  /* g_type_from_name yields 0 when no type of that name is registered, and
     G_TYPE_CHECK_INSTANCE_TYPE is false for a NULL instance, so a NULL window fails as well. */
  GType widget = g_type_from_name("GtkWidget");
  return widget != 0 && G_TYPE_CHECK_INSTANCE_TYPE(objet, widget);
}
/* The type is looked up again on every call, so a widget type registered after this library is
   loaded is still recognised by the menu provider checks below. */
#define GTK_IS_WIDGET(objet) est_un_widget(objet)

/* The default init leaves every slot of the interface vtable NULL until an implementing class
   fills it, which is why each wrapper below tests its slot before calling through it. */
G_DEFINE_INTERFACE(NautilusFileInfo, nautilus_file_info, G_TYPE_OBJECT)

static void nautilus_file_info_default_init(NautilusFileInfoInterface* iface) {
  (void)iface;
}

/* The file info is checked first, then the slot; a failed check logs a critical and returns NULL
   without calling the implementation. */
GFile* nautilus_file_info_get_location(NautilusFileInfo* file_info) {
  g_return_val_if_fail(NAUTILUS_IS_FILE_INFO(file_info), NULL);
  NautilusFileInfoInterface* iface = NAUTILUS_FILE_INFO_GET_IFACE(file_info);
  g_return_val_if_fail(iface->get_location != NULL, NULL);
  return iface->get_location(file_info);
}

/* emblem_name is not checked here and reaches the implementation as given, NULL included. */
void nautilus_file_info_add_emblem(NautilusFileInfo* file_info, const char* emblem_name) {
  g_return_if_fail(NAUTILUS_IS_FILE_INFO(file_info));
  NautilusFileInfoInterface* iface = NAUTILUS_FILE_INFO_GET_IFACE(file_info);
  g_return_if_fail(iface->add_emblem != NULL);
  iface->add_emblem(file_info, emblem_name);
}

/* A missing invalidate_extension_info slot logs a critical and does nothing. */
void nautilus_file_info_invalidate_extension_info(NautilusFileInfo* file_info) {
  g_return_if_fail(NAUTILUS_IS_FILE_INFO(file_info));
  NautilusFileInfoInterface* iface = NAUTILUS_FILE_INFO_GET_IFACE(file_info);
  g_return_if_fail(iface->invalidate_extension_info != NULL);
  iface->invalidate_extension_info(file_info);
}

G_DEFINE_INTERFACE(NautilusInfoProvider, nautilus_info_provider, G_TYPE_OBJECT)

static void nautilus_info_provider_default_init(NautilusInfoProviderInterface* iface) {
  (void)iface;
}

/* The checks run in order (provider type, slot, closure, handle), and the first one that fails
   sets the result to NAUTILUS_OPERATION_FAILED; file is passed on unchecked. */
NautilusOperationResult nautilus_info_provider_update_file_info(NautilusInfoProvider* provider,
                                                                NautilusFileInfo* file,
                                                                GClosure* update_complete,
                                                                NautilusOperationHandle** handle) {
  g_return_val_if_fail(NAUTILUS_IS_INFO_PROVIDER(provider), NAUTILUS_OPERATION_FAILED);
  NautilusInfoProviderInterface* iface = NAUTILUS_INFO_PROVIDER_GET_IFACE(provider);
  g_return_val_if_fail(iface->update_file_info != NULL, NAUTILUS_OPERATION_FAILED);
  g_return_val_if_fail(update_complete != NULL, NAUTILUS_OPERATION_FAILED);
  g_return_val_if_fail(handle != NULL, NAUTILUS_OPERATION_FAILED);
  return iface->update_file_info(provider, file, update_complete, handle);
}

/* A NULL handle is refused with a critical before the implementation can see it. */
void nautilus_info_provider_cancel_update(NautilusInfoProvider* provider,
                                          NautilusOperationHandle* handle) {
  g_return_if_fail(NAUTILUS_IS_INFO_PROVIDER(provider));
  NautilusInfoProviderInterface* iface = NAUTILUS_INFO_PROVIDER_GET_IFACE(provider);
  g_return_if_fail(iface->cancel_update != NULL);
  g_return_if_fail(handle != NULL);
  iface->cancel_update(provider, handle);
}

G_DEFINE_INTERFACE(NautilusMenuProvider, nautilus_menu_provider, G_TYPE_OBJECT)

static void nautilus_menu_provider_default_init(NautilusMenuProviderInterface* iface) {
  (void)iface;
}

/* Unlike the file info wrappers, a missing get_file_items slot quietly yields NULL with no
   critical; files goes through unchanged and may be NULL, the empty GList. */
GList* nautilus_menu_provider_get_file_items(NautilusMenuProvider* provider, GtkWidget* window,
                                             GList* files) {
  g_return_val_if_fail(NAUTILUS_IS_MENU_PROVIDER(provider), NULL);
  g_return_val_if_fail(GTK_IS_WIDGET(window), NULL);
  NautilusMenuProviderInterface* iface = NAUTILUS_MENU_PROVIDER_GET_IFACE(provider);
  return iface->get_file_items ? iface->get_file_items(provider, window, files) : NULL;
}

/* current_folder must be a file info, and it is checked after the provider and the window; a
   missing slot again yields NULL silently. */
GList* nautilus_menu_provider_get_background_items(NautilusMenuProvider* provider,
                                                   GtkWidget* window,
                                                   NautilusFileInfo* current_folder) {
  g_return_val_if_fail(NAUTILUS_IS_MENU_PROVIDER(provider), NULL);
  g_return_val_if_fail(GTK_IS_WIDGET(window), NULL);
  g_return_val_if_fail(NAUTILUS_IS_FILE_INFO(current_folder), NULL);
  NautilusMenuProviderInterface* iface = NAUTILUS_MENU_PROVIDER_GET_IFACE(provider);
  return iface->get_background_items ? iface->get_background_items(provider, window, current_folder)
                                     : NULL;
}

/* Each field owns its string: set_property frees the old value before storing a copy, and finalize
   frees all four. */
typedef struct {
  char* name;
  char* label;
  char* tip;
  char* icon;
} NautilusMenuItemPrivate;

/* The macro supplies nautilus_menu_item_get_instance_private and nautilus_menu_item_parent_class,
   both used below. */
G_DEFINE_TYPE_WITH_PRIVATE(NautilusMenuItem, nautilus_menu_item, G_TYPE_OBJECT)

enum { PROP_0, PROP_NAME, PROP_LABEL, PROP_TIP, PROP_ICON, N_PROPS };
enum { ACTIVATE, N_SIGNALS };

/* Slot PROP_0 stays NULL, as g_object_class_install_properties requires for index 0. */
static GParamSpec* proprietes[N_PROPS];
static guint signaux[N_SIGNALS];

/* Maps a property id to the address of its string field, or NULL for an unknown id; finalize
   depends on every id from PROP_NAME to N_PROPS-1 giving a field. */
static char** champ(NautilusMenuItem* item, guint prop_id) {
  NautilusMenuItemPrivate* prive = nautilus_menu_item_get_instance_private(item);
  switch (prop_id) {
    case PROP_NAME:
      return &prive->name;
    case PROP_LABEL:
      return &prive->label;
    case PROP_TIP:
      return &prive->tip;
    case PROP_ICON:
      return &prive->icon;
    default:
      return NULL;
  }
}

static void nautilus_menu_item_set_property(GObject* object, guint prop_id, const GValue* value,
                                            GParamSpec* pspec) {
  char** c = champ(NAUTILUS_MENU_ITEM(object), prop_id);
  if (!c) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    return;
  }
  /* Freeing first means that setting label twice leaks nothing; g_value_dup_string copies, so the
     caller keeps its own string. */
  g_free(*c);
  *c = g_value_dup_string(value);
}

static void nautilus_menu_item_get_property(GObject* object, guint prop_id, GValue* value,
                                            GParamSpec* pspec) {
  char** c = champ(NAUTILUS_MENU_ITEM(object), prop_id);
  if (!c) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    return;
  }
  /* g_value_set_string copies the field into the GValue, so the getter's caller never holds the
     item's own buffer; a NULL field gives NULL. */
  g_value_set_string(value, *c);
}

static void nautilus_menu_item_finalize(GObject* object) {
  /* Runs for ids 1 to 4, one free per field, before chaining to the parent finalize. */
  for (guint p = PROP_NAME; p < N_PROPS; p++) g_free(*champ(NAUTILUS_MENU_ITEM(object), p));
  G_OBJECT_CLASS(nautilus_menu_item_parent_class)->finalize(object);
}

static void nautilus_menu_item_class_init(NautilusMenuItemClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = nautilus_menu_item_set_property;
  object_class->get_property = nautilus_menu_item_get_property;
  object_class->finalize = nautilus_menu_item_finalize;
  /* The name is given once, at construction. */
  proprietes[PROP_NAME] =
      g_param_spec_string("name", NULL, NULL, NULL,
                          G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS);
  /* Label, tip and icon stay writable after construction, unlike the name. */
  proprietes[PROP_LABEL] =
      g_param_spec_string("label", NULL, NULL, NULL, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  proprietes[PROP_TIP] =
      g_param_spec_string("tip", NULL, NULL, NULL, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  proprietes[PROP_ICON] =
      g_param_spec_string("icon", NULL, NULL, NULL, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  /* The count passed is N_PROPS, 5, which takes in the NULL entry at index 0. */
  g_object_class_install_properties(object_class, N_PROPS, proprietes);
  /* The class handler stored at the activate offset runs after the connected handlers; the signal
     has no parameters and returns nothing. */
  signaux[ACTIVATE] = g_signal_new("activate", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST,
                                   G_STRUCT_OFFSET(NautilusMenuItemClass, activate), NULL, NULL,
                                   NULL, G_TYPE_NONE, 0);
}

/* GObject zero-fills the private struct, so all four strings start NULL until the construction
   properties are set. */
static void nautilus_menu_item_init(NautilusMenuItem* item) {
  (void)item;
}

/* Releases 3.26 to 41 refuse a NULL tip; the strictest release is the rule here. */
NautilusMenuItem* nautilus_menu_item_new(const char* name, const char* label, const char* tip,
                                         const char* icon) {
  /* Name, label and tip are required, but icon may be NULL and is stored as NULL. */
  g_return_val_if_fail(name != NULL, NULL);
  g_return_val_if_fail(label != NULL, NULL);
  g_return_val_if_fail(tip != NULL, NULL);
  /* The name can only be set here, during construction, because its property is construct-only. */
  return g_object_new(NAUTILUS_TYPE_MENU_ITEM, "name", name, "label", label, "tip", tip, "icon",
                      icon, NULL);
}

void nautilus_menu_item_activate(NautilusMenuItem* item) {
  g_return_if_fail(NAUTILUS_IS_MENU_ITEM(item));
  /* Emitted with detail 0, so every handler connected to "activate" runs, followed by the class
     handler. */
  g_signal_emit(item, signaux[ACTIVATE], 0);
}
