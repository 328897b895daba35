/* Stand-in for the file information interface: only what the extension calls. The file manager
 * implements it; the tests have their own implementation. */
#pragma once

#if !defined(NAUTILUS_EXTENSION_H) && !defined(NAUTILUS_COMPILATION)
#warning "Only <nautilus-extension.h> should be included directly."
#endif

#include <gio/gio.h>
#include <glib-object.h>

G_BEGIN_DECLS

#define NAUTILUS_TYPE_FILE_INFO (nautilus_file_info_get_type())
G_DECLARE_INTERFACE(NautilusFileInfo, nautilus_file_info, NAUTILUS, FILE_INFO, GObject)

/* The real interface has many more slots; nothing here reaches into it but the functions below. */
struct _NautilusFileInfoInterface {
  GTypeInterface g_iface;
  GFile* (*get_location)(NautilusFileInfo* file_info);
  void (*add_emblem)(NautilusFileInfo* file_info, const char* emblem_name);
  void (*invalidate_extension_info)(NautilusFileInfo* file_info);
};

GFile* nautilus_file_info_get_location(NautilusFileInfo* file_info);
void nautilus_file_info_add_emblem(NautilusFileInfo* file_info, const char* emblem_name);
void nautilus_file_info_invalidate_extension_info(NautilusFileInfo* file_info);

G_END_DECLS
