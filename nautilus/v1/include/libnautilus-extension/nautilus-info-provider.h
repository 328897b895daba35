/* Stand-in for the version-1 information provider: emblems on files. */
#ifndef NAUTILUS_INFO_PROVIDER_H
#define NAUTILUS_INFO_PROVIDER_H

#include "nautilus-extension-types.h"
#include "nautilus-file-info.h"

G_BEGIN_DECLS

#define NAUTILUS_TYPE_INFO_PROVIDER (nautilus_info_provider_get_type())
G_DECLARE_INTERFACE(NautilusInfoProvider, nautilus_info_provider, NAUTILUS, INFO_PROVIDER, GObject)

typedef NautilusInfoProviderInterface NautilusInfoProviderIface;

struct _NautilusInfoProviderInterface {
  GTypeInterface g_iface;
  NautilusOperationResult (*update_file_info)(NautilusInfoProvider* provider,
                                              NautilusFileInfo* file, GClosure* update_complete,
                                              NautilusOperationHandle** handle);
  void (*cancel_update)(NautilusInfoProvider* provider, NautilusOperationHandle* handle);
};

NautilusOperationResult nautilus_info_provider_update_file_info(NautilusInfoProvider* provider,
                                                                NautilusFileInfo* file,
                                                                GClosure* update_complete,
                                                                NautilusOperationHandle** handle);
void nautilus_info_provider_cancel_update(NautilusInfoProvider* provider,
                                          NautilusOperationHandle* handle);

G_END_DECLS

#endif
