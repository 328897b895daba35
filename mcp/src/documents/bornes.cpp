#include "bornes.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace {

volatile sig_atomic_t statut_a_la_fin = 1;

void finir(int) {
  ::_exit(statut_a_la_fin);
}

// `signal` ends the process with the status, unblocked in case the caller
// left it blocked.
bool finir_sur(int signal) {
  struct sigaction action = {};
  action.sa_handler = finir;
  sigset_t masque;
  return ::sigemptyset(&action.sa_mask) == 0 && ::sigaction(signal, &action, nullptr) == 0 &&
         ::sigemptyset(&masque) == 0 && ::sigaddset(&masque, signal) == 0 &&
         ::sigprocmask(SIG_UNBLOCK, &masque, nullptr) == 0;
}

// The kernel sends SIGXCPU at the soft limit.
bool borner_temps(unsigned secondes) {
  rlimit limite;
  if (::getrlimit(RLIMIT_CPU, &limite) != 0) return false;
  // At the hard limit the kernel kills with SIGKILL, even when the soft one is
  // as high: ours stays a second below, so that SIGXCPU always comes first. A
  // hard limit under two seconds leaves no such second.
  if (limite.rlim_max != RLIM_INFINITY) {
    if (limite.rlim_max < 2) return false;
    limite.rlim_cur = std::min(limite.rlim_cur, limite.rlim_max - 1);
  }
  limite.rlim_cur = std::min<rlim_t>(limite.rlim_cur, secondes);  // RLIM_INFINITY is the largest
  return ::setrlimit(RLIMIT_CPU, &limite) == 0;
}

// Data rather than address space: what the process writes (its heap and
// private mappings) is bounded, not the code of its libraries. Past it an
// allocation fails, which the decoders report, and which poppler's allocator
// answers with abort().
bool borner_memoire(size_t octets) {
  if (!memoire_bornee) return true;
  rlimit limite;
  if (::getrlimit(RLIMIT_DATA, &limite) != 0) return false;
  limite.rlim_cur = std::min<rlim_t>(limite.rlim_cur, octets);
  return ::setrlimit(RLIMIT_DATA, &limite) == 0;
}

}  // namespace

bool borner_processus(unsigned secondes, size_t octets, int statut) {
  statut_a_la_fin = statut;
  // SIGXFSZ comes with a write past the caller's limit on a file's size: the
  // result can then only be written in part, whether or not the caller
  // ignores the signal.
  return finir_sur(SIGXCPU) && finir_sur(SIGABRT) && finir_sur(SIGXFSZ) && borner_temps(secondes) &&
         borner_memoire(octets);
}
