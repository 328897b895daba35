/* Stand-in for the version-1 Nautilus extension interface: the types and module entry points that
 * the extension uses, with the version-1 signatures. Built only when the real interface is absent.
 */
#ifndef NAUTILUS_EXTENSION_TYPES_H
#define NAUTILUS_EXTENSION_TYPES_H

#include <glib-object.h>

G_BEGIN_DECLS

typedef struct _NautilusOperationHandle NautilusOperationHandle;

typedef enum {
  NAUTILUS_OPERATION_COMPLETE,
  NAUTILUS_OPERATION_FAILED,
  NAUTILUS_OPERATION_IN_PROGRESS
} NautilusOperationResult;

/* The version-1 menu provider hands over the parent window; the extension never looks into it. */
typedef struct _GtkWidget GtkWidget;

void nautilus_module_initialize(GTypeModule* module);
void nautilus_module_shutdown(void);
void nautilus_module_list_types(const GType** types, int* num_types);

G_END_DECLS

#endif
