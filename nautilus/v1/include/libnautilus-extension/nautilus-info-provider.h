/* Stand-in for the information provider: emblems on files. */
#pragma once

#if !defined(NAUTILUS_EXTENSION_H) && !defined(NAUTILUS_COMPILATION)
#warning "Only <nautilus-extension.h> should be included directly."
#endif

#include <glib-object.h>

#include "nautilus-file-info.h"

/* Gives these declarations C linkage when the header is included from C++. */
G_BEGIN_DECLS

#define NAUTILUS_TYPE_INFO_PROVIDER (nautilus_info_provider_get_type())
G_DECLARE_INTERFACE(NautilusInfoProvider, nautilus_info_provider, NAUTILUS, INFO_PROVIDER, GObject)

typedef struct _NautilusOperationHandle NautilusOperationHandle;

/* COMPLETE means the emblems were set before the call returned. IN_PROGRESS means update_complete
   will be invoked later, with *handle naming the pending work. */
typedef enum {
  NAUTILUS_OPERATION_COMPLETE,
  NAUTILUS_OPERATION_FAILED,
  NAUTILUS_OPERATION_IN_PROGRESS
} NautilusOperationResult;

/* g_iface must come first, as every GTypeInterface structure requires. */
struct _NautilusInfoProviderInterface {
  GTypeInterface g_iface;
  NautilusOperationResult (*update_file_info)(NautilusInfoProvider* provider,
                                              NautilusFileInfo* file, GClosure* update_complete,
                                              NautilusOperationHandle** handle);
  void (*cancel_update)(NautilusInfoProvider* provider, NautilusOperationHandle* handle);
};

/* These wrappers call through the provider's interface slots. */
NautilusOperationResult nautilus_info_provider_update_file_info(NautilusInfoProvider* provider,
                                                                NautilusFileInfo* file,
                                                                GClosure* update_complete,
                                                                NautilusOperationHandle** handle);
void nautilus_info_provider_cancel_update(NautilusInfoProvider* provider,
                                          NautilusOperationHandle* handle);

G_END_DECLS
