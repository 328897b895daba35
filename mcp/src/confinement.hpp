// Confinement of the document modes: a Landlock ruleset that grants nothing,
// no-new-privileges, and a seccomp filter against sockets, programs and io_uring.
#pragma once

#include <linux/filter.h>

#include <array>
#include <cstdint>

// What the ruleset handles (and, having no rule, refuses everywhere).
struct DroitsGeres {
  uint64_t fichiers = 0;
  uint64_t reseau = 0;
  bool operator==(const DroitsGeres&) const = default;
};

// Highest Landlock ABI whose rights we know; a newer kernel is treated as this one.
inline constexpr int abi_landlock_max = 9;

// Reading rights, known since ABI 1: EXECUTE, READ_FILE, READ_DIR.
inline constexpr uint64_t droits_lecture = 0xD;

// Writing rights by ABI (index 0: no Landlock): REFER joins at 2, TRUNCATE at 3,
// IOCTL_DEV at 5.
inline constexpr std::array<uint64_t, abi_landlock_max + 1> droits_ecriture_par_abi = {
    0, 0x1FF2, 0x3FF2, 0x7FF2, 0x7FF2, 0xFFF2, 0xFFF2, 0xFFF2, 0xFFF2, 0xFFF2};

// Network rights (BIND_TCP, CONNECT_TCP), from ABI 4 on.
inline constexpr uint64_t droits_reseau = 0x3;
inline constexpr int abi_reseau = 4;

// The rights handled for the ABI the kernel reports (0 or less: no Landlock).
DroitsGeres droits_geres(long abi);

// The classic BPF program over seccomp_data, instruction for instruction.
inline constexpr unsigned short longueur_filtre = 19;
extern const std::array<sock_filter, longueur_filtre> programme_seccomp;

// Confines the calling process for good; true when Landlock is enforced (at
// least partly) and the seccomp filter is installed. Call it on the only thread.
bool confiner();
