/* What the test host changes in its own process, beneath GLib and the module: a monotonic clock
 * that tests can move forward, so that timers of seconds fire at once, sends on sockets that can be
 * made to fail, as when the peer went away, and a file changed right before it is opened. Defined
 * in the executable, these take precedence over the C library for GLib, GIO and the module. */
#define _GNU_SOURCE
#include "plateforme.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static long long avance_ns;
static int envois_en_echec;
static const char* nom_change;
static void (*changement_prevu)(void);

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

void avant_ouverture(const char* nom, void (*changement)(void)) {
  nom_change = nom;
  changement_prevu = changement;
}

static int finit_par(const char* chemin, const char* nom) {
  size_t n = strlen(chemin), m = strlen(nom);
  return n >= m && strcmp(chemin + n - m, nom) == 0;
}

int open(const char* chemin, int drapeaux, ...) {
  mode_t mode = 0;
  if ((drapeaux & O_CREAT) || (drapeaux & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, drapeaux);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  if (changement_prevu && finit_par(chemin, nom_change)) {
    void (*changement)(void) = changement_prevu;
    changement_prevu = NULL;
    changement();
  }
  return (int)syscall(SYS_openat, AT_FDCWD, chemin, drapeaux, mode);
}

/* GLib opens files under this name. */
int open64(const char* chemin, int drapeaux, ...) __attribute__((alias("open")));
