/* Stand-in for the version-1 Nautilus extension interface, built only when the real one is absent:
 * the one header that extensions include, as with the real library, whose other headers warn when
 * they are included on their own. Only the types and functions that the extension uses, with the
 * signatures of releases 3.30 to 42. */
#ifndef NAUTILUS_EXTENSION_H
#define NAUTILUS_EXTENSION_H

#include <libnautilus-extension/nautilus-file-info.h>
#include <libnautilus-extension/nautilus-info-provider.h>
#include <libnautilus-extension/nautilus-menu-provider.h>
#include <libnautilus-extension/nautilus-menu.h>

G_BEGIN_DECLS

/* What every extension module exports, and the file manager calls. */
void nautilus_module_initialize(GTypeModule* module);
void nautilus_module_shutdown(void);
void nautilus_module_list_types(const GType** types, int* num_types);

G_END_DECLS

#endif
