/* Stand-in for the menu provider: items for a selection and for a folder's background. */
#pragma once

#if !defined(NAUTILUS_EXTENSION_H) && !defined(NAUTILUS_COMPILATION)
#warning "Only <nautilus-extension.h> should be included directly."
#endif

#include <glib-object.h>

#include "nautilus-file-info.h"

G_BEGIN_DECLS

/* The parent window, a GTK widget of the file manager; the real header takes the type from GTK,
 * which this stand-in does not link. The extension never looks into it. */
typedef struct _GtkWidget GtkWidget;

#define NAUTILUS_TYPE_MENU_PROVIDER (nautilus_menu_provider_get_type())
G_DECLARE_INTERFACE(NautilusMenuProvider, nautilus_menu_provider, NAUTILUS, MENU_PROVIDER, GObject)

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
