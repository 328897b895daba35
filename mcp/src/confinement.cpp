#include "confinement.hpp"

#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Called by number: the C library may not wrap them.
constexpr long sys_landlock_create_ruleset = 444;
constexpr long sys_landlock_restrict_self = 446;
constexpr unsigned landlock_version = 1;  // LANDLOCK_CREATE_RULESET_VERSION

// The kernel's ruleset attribute, in its 24-byte form (ABI 6 and later read all
// of it; older kernels accept the tail as long as it is zero).
struct AttributsRuleset {
  uint64_t fichiers;
  uint64_t reseau;
  uint64_t portees;
};
static_assert(sizeof(AttributsRuleset) == 24);

constexpr uint16_t charger = 0x20;       // BPF_LD | BPF_W | BPF_ABS
constexpr uint16_t si_egal = 0x15;       // BPF_JMP | BPF_JEQ | BPF_K
constexpr uint16_t si_superieur = 0x35;  // BPF_JMP | BPF_JGE | BPF_K
constexpr uint16_t rendre = 0x06;        // BPF_RET | BPF_K

constexpr uint32_t arch_x86_64 = 0xC000003E;
constexpr uint32_t tuer_processus = 0x80000000;
constexpr uint32_t refuser_eperm = 0x00050001;
constexpr uint32_t autoriser = 0x7FFF0000;
constexpr uint32_t bit_x32 = 0x40000000;

constexpr sock_filter instruction(uint16_t code, uint32_t k, uint8_t vrai = 0, uint8_t faux = 0) {
  return sock_filter{code, vrai, faux, k};
}

long landlock_abi() {
  return ::syscall(sys_landlock_create_ruleset, nullptr, size_t{0}, landlock_version);
}

bool sans_nouveaux_privileges() {
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

// A descriptor closed when it goes out of scope.
struct Descripteur {
  int fd;
  ~Descripteur() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

const std::array<sock_filter, longueur_filtre> programme_seccomp = {
    instruction(charger, 4),
    instruction(si_egal, arch_x86_64, 1, 0),
    instruction(rendre, tuer_processus),
    instruction(charger, 0),
    instruction(si_superieur, bit_x32, 0, 1),
    instruction(rendre, refuser_eperm),
    instruction(si_egal, SYS_socket, 0, 1),
    instruction(rendre, refuser_eperm),
    instruction(si_egal, SYS_connect, 0, 1),
    instruction(rendre, refuser_eperm),
    instruction(si_egal, SYS_socketpair, 0, 1),
    instruction(rendre, refuser_eperm),
    instruction(si_egal, SYS_execve, 0, 1),
    instruction(rendre, refuser_eperm),
    instruction(si_egal, SYS_execveat, 0, 1),
    instruction(rendre, refuser_eperm),
    instruction(si_egal, SYS_io_uring_setup, 0, 1),
    instruction(rendre, refuser_eperm),
    instruction(rendre, autoriser),
};

DroitsGeres droits_geres(long abi) {
  if (abi <= 0) return {};
  const auto n = static_cast<size_t>(abi > abi_landlock_max ? abi_landlock_max : abi);
  return {droits_lecture | droits_ecriture_par_abi[n], abi >= abi_reseau ? droits_reseau : 0};
}

namespace {

bool filtre_seccomp() {
  // The kernel reads the program through a pointer to non-const and copies it.
  std::array<sock_filter, longueur_filtre> instructions = programme_seccomp;
  if (!sans_nouveaux_privileges()) return false;
  const sock_fprog programme{longueur_filtre, instructions.data()};
  return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &programme) == 0;
}

// Steps of the Landlock restriction; the ruleset's descriptor is closed on every way out.
bool restreindre_landlock(long abi) {
  const DroitsGeres droits = droits_geres(abi);
  const AttributsRuleset attributs{droits.fichiers, droits.reseau, 0};
  // No rule is ever added: every handled right is refused everywhere.
  const Descripteur ruleset{
      static_cast<int>(::syscall(sys_landlock_create_ruleset, &attributs, sizeof attributs, 0U))};
  if (ruleset.fd < 0) return false;
  if (!sans_nouveaux_privileges()) return false;
  return ::syscall(sys_landlock_restrict_self, ruleset.fd, 0U) == 0;
}

}  // namespace

bool confiner() {
  const long abi = landlock_abi();
  if (abi < 0) {
    sans_nouveaux_privileges();
    return false;
  }
  return restreindre_landlock(abi) && filtre_seccomp();
}
