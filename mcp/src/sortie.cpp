#include "sortie.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A descriptor left non-blocking by whoever opened it refuses a write while
// its pipe is full: wait until it takes more, as a blocking one would.
bool attendre_place(int fd) {
  pollfd attente = {fd, POLLOUT, 0};
  for (;;) {
    const int n = ::poll(&attente, 1, -1);
    if (n > 0) return true;  // a closed reader shows in the next write
    if (n < 0 && errno != EINTR) return false;
  }
}

}  // namespace

bool ecrire_tout(int fd, std::string_view octets) {
  while (!octets.empty()) {
    const ssize_t n = ::write(fd, octets.data(), octets.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!attendre_place(fd)) return false;
      continue;
    }
    if (n <= 0) return false;
    octets.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}
