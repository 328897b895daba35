/* Stand-in for the version-1 menu provider: items for a selection and for a folder's background. */
#ifndef NAUTILUS_MENU_PROVIDER_H
#define NAUTILUS_MENU_PROVIDER_H

#include "nautilus-extension-types.h"
#include "nautilus-file-info.h"
#include "nautilus-menu.h"

G_BEGIN_DECLS

#define NAUTILUS_TYPE_MENU_PROVIDER (nautilus_menu_provider_get_type())
G_DECLARE_INTERFACE(NautilusMenuProvider, nautilus_menu_provider, NAUTILUS, MENU_PROVIDER, GObject)

typedef NautilusMenuProviderInterface NautilusMenuProviderIface;

struct _NautilusMenuProviderInterface {
  GTypeInterface g_iface;
  GList* (*get_file_items)(NautilusMenuProvider* provider, GtkWidget* window, GList* files);
  GList* (*get_background_items)(NautilusMenuProvider* provider, GtkWidget* window,
                                 NautilusFileInfo* current_folder);
};

GList* nautilus_menu_provider_get_file_items(NautilusMenuProvider* provider, GtkWidget* window,
                                             GList* files);
GList* nautilus_menu_provider_get_background_items(NautilusMenuProvider* provider,
                                                   GtkWidget* window,
                                                   NautilusFileInfo* current_folder);

G_END_DECLS

#endif
