/* Stand-in for the version-1 file information interface: only what the extension calls. The file
 * manager implements it; the tests have their own implementation. */
#ifndef NAUTILUS_FILE_INFO_H
#define NAUTILUS_FILE_INFO_H

#include <gio/gio.h>

#include "nautilus-extension-types.h"

G_BEGIN_DECLS

#define NAUTILUS_TYPE_FILE_INFO (nautilus_file_info_get_type())
G_DECLARE_INTERFACE(NautilusFileInfo, nautilus_file_info, NAUTILUS, FILE_INFO, GObject)

typedef NautilusFileInfoInterface NautilusFileInfoIface;

struct _NautilusFileInfoInterface {
  GTypeInterface g_iface;
  GFile* (*get_location)(NautilusFileInfo* file);
  void (*add_emblem)(NautilusFileInfo* file, const char* emblem_name);
  void (*invalidate_extension_info)(NautilusFileInfo* file);
};

GFile* nautilus_file_info_get_location(NautilusFileInfo* file);
void nautilus_file_info_add_emblem(NautilusFileInfo* file, const char* emblem_name);
void nautilus_file_info_invalidate_extension_info(NautilusFileInfo* file);

G_END_DECLS

#endif
