/* Only compiled by a test, never built: a provider header included on its own warns, as the real
 * library's do, so that the extension's build with warnings as errors takes the one header. */
#include <libnautilus-extension/nautilus-menu-provider.h>
