// pic-memoire <fd> <program> [arguments…]: runs the program as its own child,
// writes the child's peak resident size in KiB on descriptor <fd>, and ends as
// the child ended, with its status or by its signal. The kernel counts into a
// process's peak the memory of the process that it was started from by exec:
// started straight from a large test, a program would carry the test's peak;
// started from this small one, it carries its own.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 127;
  const int fd = std::atoi(argv[1]);
  const pid_t pid = ::fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    ::close(fd);
    ::execv(argv[2], argv + 2);
    ::_exit(127);
  }
  int statut = 0;
  rusage usage{};
  while (::wait4(pid, &statut, 0, &usage) < 0)
    if (errno != EINTR) return 127;
  const std::string pic = std::to_string(usage.ru_maxrss);
  if (::write(fd, pic.data(), pic.size()) != static_cast<ssize_t>(pic.size())) return 127;
  ::close(fd);
  if (WIFEXITED(statut)) return WEXITSTATUS(statut);
  // The same end, without a core file of our own.
  const rlimit sans_coeur{0, 0};
  ::setrlimit(RLIMIT_CORE, &sans_coeur);
  ::signal(WTERMSIG(statut), SIG_DFL);
  ::raise(WTERMSIG(statut));
  return 127;
}
