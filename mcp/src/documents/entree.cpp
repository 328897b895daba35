/*
 * Reads a descriptor to its end or to `maximum` bytes, whichever comes first, growing one string
 * in steps of 1 MiB and cutting it back to what was read.
 */
#include "entree.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

std::optional<std::string> lire_entree(int fd, size_t maximum) {
  std::string octets;
  // A regular file tells its size: one read into one allocation.
  struct stat etat;
  // The extra byte leaves room for the final read that returns zero, so a regular file ends
  // without one more growth.
  if (::fstat(fd, &etat) == 0 && S_ISREG(etat.st_mode) && etat.st_size > 0)
    octets.reserve(std::min(static_cast<size_t>(etat.st_size) + 1, maximum));
  constexpr size_t bloc = 1 << 20;
  size_t lus = 0;
  while (lus < maximum) {
    if (octets.size() == lus)
      octets.resize(std::min(maximum, std::max(lus + bloc, octets.capacity())));
    const ssize_t n = ::read(fd, octets.data() + lus, octets.size() - lus);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    lus += static_cast<size_t>(n);
  }
  octets.resize(lus);
  return octets;
}
