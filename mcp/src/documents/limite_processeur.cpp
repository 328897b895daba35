#include "limite_processeur.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace {

volatile sig_atomic_t statut_au_depassement = 1;

void depassement(int) {
  ::_exit(statut_au_depassement);
}

}  // namespace

bool borner_temps_processeur(unsigned secondes, int statut) {
  statut_au_depassement = statut;
  // The kernel sends SIGXCPU at the soft limit: handled here, and unblocked in
  // case the caller left it blocked.
  struct sigaction action = {};
  action.sa_handler = depassement;
  sigset_t xcpu;
  if (::sigemptyset(&action.sa_mask) != 0 || ::sigaction(SIGXCPU, &action, nullptr) != 0 ||
      ::sigemptyset(&xcpu) != 0 || ::sigaddset(&xcpu, SIGXCPU) != 0 ||
      ::sigprocmask(SIG_UNBLOCK, &xcpu, nullptr) != 0)
    return false;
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
