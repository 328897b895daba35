/* Stand-in for the menu item: a name, a label, a tip, an icon and an "activate" signal. */
#pragma once

#if !defined(NAUTILUS_EXTENSION_H) && !defined(NAUTILUS_COMPILATION)
#warning "Only <nautilus-extension.h> should be included directly."
#endif

#include <glib-object.h>

G_BEGIN_DECLS

#define NAUTILUS_TYPE_MENU_ITEM (nautilus_menu_item_get_type())
G_DECLARE_DERIVABLE_TYPE(NautilusMenuItem, nautilus_menu_item, NAUTILUS, MENU_ITEM, GObject)

struct _NautilusMenuItemClass {
  GObjectClass parent;
  void (*activate)(NautilusMenuItem* item);
};

/* Name, label and tip are required; the icon may be NULL. */
NautilusMenuItem* nautilus_menu_item_new(const char* name, const char* label, const char* tip,
                                         const char* icon);
void nautilus_menu_item_activate(NautilusMenuItem* item);

G_END_DECLS
