/* Stand-in for the version-1 Nautilus extension library: the two provider interfaces, the file
 * information interface and the menu item, as far as the extension and its tests use them. */
#include <libnautilus-extension/nautilus-info-provider.h>
#include <libnautilus-extension/nautilus-menu-provider.h>

G_DEFINE_INTERFACE(NautilusFileInfo, nautilus_file_info, G_TYPE_OBJECT)

static void nautilus_file_info_default_init(NautilusFileInfoInterface* iface) {
  (void)iface;
}

GFile* nautilus_file_info_get_location(NautilusFileInfo* file) {
  g_return_val_if_fail(NAUTILUS_IS_FILE_INFO(file), NULL);
  return NAUTILUS_FILE_INFO_GET_IFACE(file)->get_location(file);
}

void nautilus_file_info_add_emblem(NautilusFileInfo* file, const char* emblem_name) {
  g_return_if_fail(NAUTILUS_IS_FILE_INFO(file));
  NAUTILUS_FILE_INFO_GET_IFACE(file)->add_emblem(file, emblem_name);
}

void nautilus_file_info_invalidate_extension_info(NautilusFileInfo* file) {
  g_return_if_fail(NAUTILUS_IS_FILE_INFO(file));
  NAUTILUS_FILE_INFO_GET_IFACE(file)->invalidate_extension_info(file);
}

G_DEFINE_INTERFACE(NautilusInfoProvider, nautilus_info_provider, G_TYPE_OBJECT)

static void nautilus_info_provider_default_init(NautilusInfoProviderInterface* iface) {
  (void)iface;
}

NautilusOperationResult nautilus_info_provider_update_file_info(NautilusInfoProvider* provider,
                                                                NautilusFileInfo* file,
                                                                GClosure* update_complete,
                                                                NautilusOperationHandle** handle) {
  g_return_val_if_fail(NAUTILUS_IS_INFO_PROVIDER(provider), NAUTILUS_OPERATION_FAILED);
  return NAUTILUS_INFO_PROVIDER_GET_IFACE(provider)->update_file_info(provider, file,
                                                                      update_complete, handle);
}

void nautilus_info_provider_cancel_update(NautilusInfoProvider* provider,
                                          NautilusOperationHandle* handle) {
  g_return_if_fail(NAUTILUS_IS_INFO_PROVIDER(provider));
  NAUTILUS_INFO_PROVIDER_GET_IFACE(provider)->cancel_update(provider, handle);
}

G_DEFINE_INTERFACE(NautilusMenuProvider, nautilus_menu_provider, G_TYPE_OBJECT)

static void nautilus_menu_provider_default_init(NautilusMenuProviderInterface* iface) {
  (void)iface;
}

GList* nautilus_menu_provider_get_file_items(NautilusMenuProvider* provider, GtkWidget* window,
                                             GList* files) {
  g_return_val_if_fail(NAUTILUS_IS_MENU_PROVIDER(provider), NULL);
  NautilusMenuProviderInterface* iface = NAUTILUS_MENU_PROVIDER_GET_IFACE(provider);
  return iface->get_file_items ? iface->get_file_items(provider, window, files) : NULL;
}

GList* nautilus_menu_provider_get_background_items(NautilusMenuProvider* provider,
                                                   GtkWidget* window,
                                                   NautilusFileInfo* current_folder) {
  g_return_val_if_fail(NAUTILUS_IS_MENU_PROVIDER(provider), NULL);
  NautilusMenuProviderInterface* iface = NAUTILUS_MENU_PROVIDER_GET_IFACE(provider);
  return iface->get_background_items ? iface->get_background_items(provider, window, current_folder)
                                     : NULL;
}

struct _NautilusMenuItem {
  GObject parent_instance;
  char* name;
  char* label;
  char* tip;
  char* icon;
};

G_DEFINE_TYPE(NautilusMenuItem, nautilus_menu_item, G_TYPE_OBJECT)

enum { PROP_0, PROP_NAME, PROP_LABEL, PROP_TIP, PROP_ICON, N_PROPS };
enum { ACTIVATE, N_SIGNALS };

static GParamSpec* proprietes[N_PROPS];
static guint signaux[N_SIGNALS];

static char** champ(NautilusMenuItem* item, guint prop_id) {
  switch (prop_id) {
    case PROP_NAME:
      return &item->name;
    case PROP_LABEL:
      return &item->label;
    case PROP_TIP:
      return &item->tip;
    case PROP_ICON:
      return &item->icon;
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
  g_value_set_string(value, *c);
}

static void nautilus_menu_item_finalize(GObject* object) {
  NautilusMenuItem* item = NAUTILUS_MENU_ITEM(object);
  g_free(item->name);
  g_free(item->label);
  g_free(item->tip);
  g_free(item->icon);
  G_OBJECT_CLASS(nautilus_menu_item_parent_class)->finalize(object);
}

static GParamSpec* propriete_texte(const char* nom) {
  return g_param_spec_string(nom, NULL, NULL, NULL,
                             G_PARAM_READWRITE | G_PARAM_CONSTRUCT | G_PARAM_STATIC_STRINGS);
}

static void nautilus_menu_item_class_init(NautilusMenuItemClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = nautilus_menu_item_set_property;
  object_class->get_property = nautilus_menu_item_get_property;
  object_class->finalize = nautilus_menu_item_finalize;
  proprietes[PROP_NAME] = propriete_texte("name");
  proprietes[PROP_LABEL] = propriete_texte("label");
  proprietes[PROP_TIP] = propriete_texte("tip");
  proprietes[PROP_ICON] = propriete_texte("icon");
  g_object_class_install_properties(object_class, N_PROPS, proprietes);
  signaux[ACTIVATE] = g_signal_new("activate", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, NULL,
                                   NULL, NULL, G_TYPE_NONE, 0);
}

static void nautilus_menu_item_init(NautilusMenuItem* item) {
  (void)item;
}

NautilusMenuItem* nautilus_menu_item_new(const char* name, const char* label, const char* tip,
                                         const char* icon) {
  return g_object_new(NAUTILUS_TYPE_MENU_ITEM, "name", name, "label", label, "tip", tip, "icon",
                      icon, NULL);
}

void nautilus_menu_item_activate(NautilusMenuItem* item) {
  g_signal_emit(item, signaux[ACTIVATE], 0);
}
