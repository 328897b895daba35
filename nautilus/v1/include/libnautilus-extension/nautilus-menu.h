/* Stand-in for the version-1 menu item: a name, a label, a tip, an icon and an "activate" signal.
 */
#ifndef NAUTILUS_MENU_H
#define NAUTILUS_MENU_H

#include <glib-object.h>

G_BEGIN_DECLS

#define NAUTILUS_TYPE_MENU_ITEM (nautilus_menu_item_get_type())
G_DECLARE_FINAL_TYPE(NautilusMenuItem, nautilus_menu_item, NAUTILUS, MENU_ITEM, GObject)

NautilusMenuItem* nautilus_menu_item_new(const char* name, const char* label, const char* tip,
                                         const char* icon);
void nautilus_menu_item_activate(NautilusMenuItem* item);

G_END_DECLS

#endif
