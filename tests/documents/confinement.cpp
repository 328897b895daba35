// confiner() in child processes: what the confined process can no longer do,
// and what it still can. Run as root as well, where only the confinement
// (not file permissions) can refuse these calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#include "confinement.hpp"
#include "soutien.hpp"

namespace {

// Runs `corps` in a child that confines itself first; the child's exit status
// is what `corps` returns, or 128 + the signal that ended it.
int confine_puis(const std::function<int()>& corps) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!confiner()) ::_exit(100);
    ::_exit(corps());
  }
  return attendre(pid);
}

// 0 when the call failed with `attendu`, 1 when it succeeded, 2 for another error.
int echoue_avec(long resultat, int attendu) {
  if (resultat >= 0) return 1;
  return errno == attendu ? 0 : 2;
}

class Confinement : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!landlock_disponible()) GTEST_SKIP() << "ce noyau n'offre pas Landlock";
  }
};

}  // namespace

TEST(DroitsGeres, ParVersionDuNoyau) {
  struct Cas {
    long abi;
    DroitsGeres attendus;
  };
  const Cas cas[] = {
      {-1, {0, 0}},       {0, {0, 0}},         {1, {0x1FFF, 0}},   {2, {0x3FFF, 0}},
      {3, {0x7FFF, 0}},   {4, {0x7FFF, 0x3}},  {5, {0xFFFF, 0x3}}, {6, {0xFFFF, 0x3}},
      {9, {0xFFFF, 0x3}}, {12, {0xFFFF, 0x3}},
  };
  for (const auto& c : cas) EXPECT_EQ(droits_geres(c.abi), c.attendus) << "ABI " << c.abi;
}

TEST(FiltreSeccomp, DixNeufInstructions) {
  // opcode, constant, true offset, false offset
  const sock_filter attendu[] = {
      {0x20, 0, 0, 4},          {0x15, 1, 0, 0xC000003E}, {0x06, 0, 0, 0x80000000},
      {0x20, 0, 0, 0},          {0x35, 0, 1, 0x40000000}, {0x06, 0, 0, 0x00050001},
      {0x15, 0, 1, 41},         {0x06, 0, 0, 0x00050001}, {0x15, 0, 1, 42},
      {0x06, 0, 0, 0x00050001}, {0x15, 0, 1, 53},         {0x06, 0, 0, 0x00050001},
      {0x15, 0, 1, 59},         {0x06, 0, 0, 0x00050001}, {0x15, 0, 1, 322},
      {0x06, 0, 0, 0x00050001}, {0x15, 0, 1, 425},        {0x06, 0, 0, 0x00050001},
      {0x06, 0, 0, 0x7FFF0000},
  };
  static_assert(sizeof(sock_filter) == 8);
  ASSERT_EQ(programme_seccomp.size(), std::size(attendu));
  for (size_t i = 0; i < std::size(attendu); ++i) {
    EXPECT_EQ(programme_seccomp[i].code, attendu[i].code) << i;
    EXPECT_EQ(programme_seccomp[i].jt, attendu[i].jt) << i;
    EXPECT_EQ(programme_seccomp[i].jf, attendu[i].jf) << i;
    EXPECT_EQ(programme_seccomp[i].k, attendu[i].k) << i;
  }
}

TEST_F(Confinement, RefuseFichiersProgrammesEtReseau) {
  // A file that root could read and that the confined process must not.
  char chemin[] = "/tmp/pelkor-confinement-XXXXXX";
  const int fd = ::mkstemp(chemin);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // A listening socket, and a socket made before confinement to connect it with.
  const int ecoute = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un adresse{};
  adresse.sun_family = AF_UNIX;
  const std::string prise = std::string(chemin) + ".sock";
  std::snprintf(adresse.sun_path, sizeof adresse.sun_path, "%s", prise.c_str());
  ASSERT_EQ(::bind(ecoute, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
  ASSERT_EQ(::listen(ecoute, 1), 0);
  const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // io_uring_setup's arguments: 1 entry, a zeroed parameter block.
  alignas(8) static unsigned char parametres[120] = {};

  struct Cas {
    const char* nom;
    int attendu;
    std::function<int()> corps;
  };
  const Cas cas[] = {
      {"open en lecture", EACCES, [&] { return echoue_avec(::open(chemin, O_RDONLY), EACCES); }},
      {"open en écriture", EACCES, [&] { return echoue_avec(::open(chemin, O_WRONLY), EACCES); }},
      {"créer un fichier", EACCES,
       [&] { return echoue_avec(::open("/tmp/pelkor-neuf", O_CREAT | O_WRONLY, 0600), EACCES); }},
      {"socket", EPERM, [] { return echoue_avec(::socket(AF_UNIX, SOCK_STREAM, 0), EPERM); }},
      {"socket TCP", EPERM, [] { return echoue_avec(::socket(AF_INET, SOCK_STREAM, 0), EPERM); }},
      {"socketpair", EPERM,
       [] {
         int p[2];
         return echoue_avec(::socketpair(AF_UNIX, SOCK_STREAM, 0, p), EPERM);
       }},
      {"connect", EPERM,
       [&] {
         return echoue_avec(
             ::connect(client, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse), EPERM);
       }},
      {"execve", EPERM,
       [] {
         char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
         return echoue_avec(::execve("/bin/true", argv, environ), EPERM);
       }},
      {"io_uring_setup", EPERM,
       [] { return echoue_avec(::syscall(SYS_io_uring_setup, 1, parametres), EPERM); }},
      {"appel x32 (getpid)", EPERM,
       [] { return echoue_avec(::syscall(0x40000000 | SYS_getpid), EPERM); }},
  };
  for (const auto& c : cas) EXPECT_EQ(confine_puis(c.corps), 0) << c.nom;
  ::close(client);
  ::close(ecoute);
  ::unlink(prise.c_str());
  ::unlink(chemin);
}

TEST_F(Confinement, GardeLesDescripteursOuverts) {
  int tube[2];
  ASSERT_EQ(::pipe(tube), 0);
  const int statut = confine_puis([&] {
    if (::dup2(tube[1], 1) != 1) return 3;
    void* memoire = std::malloc(64 << 20);  // large allocations still work
    if (memoire == nullptr) return 4;
    std::free(memoire);
    return ::write(1, "sortie", 6) == 6 ? 0 : 1;
  });
  ::close(tube[1]);
  char lu[16] = {};
  const ssize_t n = ::read(tube[0], lu, sizeof lu);
  ::close(tube[0]);
  EXPECT_EQ(statut, 0);
  EXPECT_EQ(std::string(lu, n > 0 ? static_cast<size_t>(n) : 0), "sortie");
}

TEST_F(Confinement, EntreeTrenteDeuxBitsTueLeProcessus) {
  // getpid through the i386 entry point: a foreign architecture for the filter.
  const int statut = confine_puis([] {
    long r = 20;
    asm volatile("int $0x80" : "+a"(r) : : "memory");
    return 0;
  });
  EXPECT_EQ(statut, 128 + SIGSYS);
}

TEST(ConfinementSansLandlock, NeConfinePasSansLeNoyau) {
  if (landlock_disponible()) GTEST_SKIP() << "ce noyau offre Landlock";
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(confiner() ? 1 : 0);
  EXPECT_EQ(attendre(pid), 0);
}
