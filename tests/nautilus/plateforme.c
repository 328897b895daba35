/* What the test host changes in its own process, beneath GLib: a monotonic clock that tests can
 * move forward, so that timers of seconds fire at once, and sends on sockets that can be made to
 * fail, as when the peer went away. Defined in the executable, these take precedence over the C
 * library for GLib and GIO. */
#define _GNU_SOURCE
#include "plateforme.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static long long avance_ns;
static int envois_en_echec;

void horloge_avancer(long long millisecondes) {
  avance_ns += millisecondes * 1000000LL;
}

void envois_echouent(int oui) {
  envois_en_echec = oui;
}

int clock_gettime(clockid_t horloge, struct timespec* t) {
  int r = (int)syscall(SYS_clock_gettime, horloge, t);
  if (r == 0 && (horloge == CLOCK_MONOTONIC || horloge == CLOCK_BOOTTIME)) {
    long long ns = (long long)t->tv_sec * 1000000000LL + t->tv_nsec + avance_ns;
    t->tv_sec = ns / 1000000000LL;
    t->tv_nsec = ns % 1000000000LL;
  }
  return r;
}

ssize_t send(int fd, const void* octets, size_t n, int drapeaux) {
  if (envois_en_echec) {
    errno = EPIPE;
    return -1;
  }
  return syscall(SYS_sendto, fd, octets, n, drapeaux, NULL, 0);
}

ssize_t sendmsg(int fd, const struct msghdr* message, int drapeaux) {
  if (envois_en_echec) {
    errno = EPIPE;
    return -1;
  }
  return syscall(SYS_sendmsg, fd, message, drapeaux);
}
