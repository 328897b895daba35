/*
 * Runs child programs for tests and collects what they leave behind. `environnement` builds a
 * child's environment from the test's own. `lancer` spawns a program on fresh pipes and feeds its
 * input while draining both outputs in one poll loop. It then reaps the child and reads back the
 * memory file and the peak. `demarrer` forks a child that lives beside the test and dies with it.
 * `ligne_suivante` and `attendre` read that child's output line by line and reap it.
 */
#include "processus.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

// The pointers point into `textes` and end with a null for exec, so `textes` must stay alive and
// unchanged until the spawn or exec is done.
std::vector<char*> pointeurs(std::vector<std::string>& textes) {
  std::vector<char*> p;
  for (auto& t : textes) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

// pread from offset s.size() ignores the descriptor's own position, which the child's writes leave
// at the end of the memory file; it stops at end of file or on an error.
std::string contenu(int fd) {
  std::string s;
  char tampon[65536];
  for (ssize_t n; (n = ::pread(fd, tampon, sizeof tampon, static_cast<off_t>(s.size()))) > 0;)
    s.append(tampon, static_cast<size_t>(n));
  return s;
}

}  // namespace

std::vector<std::string> environnement(
    const std::map<std::string, std::optional<std::string>>& changements) {
  // The map keeps the last value of a duplicated name and sorts the output by name; an entry
  // without '=' becomes the name with an empty value.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v(*e);
    const auto egal = v.find('=');
    vars[v.substr(0, egal)] = egal == std::string::npos ? "" : v.substr(egal + 1);
  }
  for (const auto& [nom, valeur] : changements) {
    if (valeur)
      vars[nom] = *valeur;
    else
      vars.erase(nom);
  }
  std::vector<std::string> sortie;
  for (const auto& [nom, valeur] : vars) sortie.push_back(nom + "=" + valeur);
  return sortie;
}

Issue lancer(const std::string& programme, const Lancement& lancement) {
  int entree[2], sortie[2], erreurs[2], pic[2] = {-1, -1};
  if (::pipe2(entree, O_CLOEXEC) || ::pipe2(sortie, O_CLOEXEC) || ::pipe2(erreurs, O_CLOEXEC) ||
      (lancement.mesurer_pic && ::pipe2(pic, O_CLOEXEC)))
    throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, entree[0], 0);
  // With `sortie_fichier`, standard output goes to an anonymous memory file rather than the pipe,
  // and is read back only after the child ends.
  const int fichier = lancement.sortie_fichier ? ::memfd_create("sortie", MFD_CLOEXEC) : -1;
  if (lancement.sortie_fichier && fichier < 0) throw std::runtime_error("memfd_create");
  posix_spawn_file_actions_adddup2(&actions, fichier >= 0 ? fichier : sortie[1], 1);
  posix_spawn_file_actions_adddup2(&actions, erreurs[1], 2);
  constexpr int fd_pic = 3;
  if (lancement.mesurer_pic) posix_spawn_file_actions_adddup2(&actions, pic[1], fd_pic);
  // These closes come after the dup2s, so a descriptor among 0-2 listed in `fermes` ends up closed
  // in the child.
  for (int fd : lancement.fermes) posix_spawn_file_actions_addclose(&actions, fd);

  std::vector<std::string> args{programme};
  // For example, with a measure the child runs as {pic-memoire, "3", programme, arguments…}, and
  // pic-memoire writes the peak on descriptor 3, the write end of `pic`.
  if (lancement.mesurer_pic) args = {PELKOR_PIC_MEMOIRE, std::to_string(fd_pic), programme};
  args.insert(args.end(), lancement.arguments.begin(), lancement.arguments.end());
  auto env = environnement(lancement.env);
  auto argv = pointeurs(args);
  auto envp = pointeurs(env);
  // Ignored rather than caught, a signal stays so across exec: ignored here
  // while the child starts.
  struct sigaction ignore = {}, avant = {};
  ignore.sa_handler = SIG_IGN;
  if (lancement.xfsz_ignore) ::sigaction(SIGXFSZ, &ignore, &avant);
  pid_t pid;
  const int rc = ::posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  if (lancement.xfsz_ignore) ::sigaction(SIGXFSZ, &avant, nullptr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(entree[0]);
  ::close(sortie[1]);
  ::close(erreurs[1]);
  if (lancement.mesurer_pic) ::close(pic[1]);
  if (rc != 0) throw std::runtime_error("posix_spawn: " + std::string(std::strerror(rc)));

  // Feed standard input and drain both outputs together, so that a child
  // writing much never blocks on a full pipe while we write.
  ::signal(SIGPIPE, SIG_IGN);
  Issue issue;
  size_t ecrit = 0;
  int fd_entree = entree[1];
  if (lancement.entree.empty()) {
    ::close(fd_entree);
    fd_entree = -1;
  }
  bool ouverts[2] = {true, true};
  // With `sortie_fermee`, the read end is closed at once, so the child's writes to standard output
  // fail with EPIPE.
  const bool sortie_lue = !lancement.sortie_fermee && fichier < 0;
  if (!sortie_lue) {
    ::close(sortie[0]);
    ouverts[0] = false;
  }
  while (ouverts[0] || ouverts[1] || fd_entree >= 0) {
    // A descriptor of -1 is skipped by poll, which is how finished streams drop out.
    pollfd p[3] = {{ouverts[0] ? sortie[0] : -1, POLLIN, 0},
                   {ouverts[1] ? erreurs[0] : -1, POLLIN, 0},
                   {fd_entree, POLLOUT, 0}};
    if (::poll(p, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (!ouverts[i] || p[i].revents == 0) continue;
      char tampon[65536];
      const ssize_t n = ::read(p[i].fd, tampon, sizeof tampon);
      if (n <= 0) {
        ouverts[i] = false;
        continue;
      }
      (i == 0 ? issue.sortie : issue.erreurs).append(tampon, static_cast<size_t>(n));
    }
    if (fd_entree >= 0 && p[2].revents != 0) {
      const ssize_t n =
          ::write(fd_entree, lancement.entree.data() + ecrit, lancement.entree.size() - ecrit);
      if (n > 0) ecrit += static_cast<size_t>(n);
      // A short run of writes continues; an error, such as EPIPE now that SIGPIPE is ignored, or a
      // complete input closes standard input.
      if (n <= 0 || ecrit == lancement.entree.size()) {
        ::close(fd_entree);
        fd_entree = -1;
      }
    }
  }
  if (sortie_lue) ::close(sortie[0]);
  ::close(erreurs[0]);
  int statut = 0;
  while (::waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(statut)) issue.statut = WEXITSTATUS(statut);
  if (WIFSIGNALED(statut)) issue.signal = WTERMSIG(statut);
  if (fichier >= 0) {
    issue.sortie = contenu(fichier);
    ::close(fichier);
  }
  if (lancement.mesurer_pic) {
    char kio[32] = {};
    // pic-memoire reports KiB, so the shift gives bytes: "2048" becomes 2097152.
    if (::read(pic[0], kio, sizeof kio - 1) > 0) issue.pic = std::strtoull(kio, nullptr, 10) << 10;
    ::close(pic[0]);
  }
  return issue;
}

pid_t demarrer(std::vector<std::string> argv, std::vector<std::string> env, int entree,
               int sortie, int erreurs) {
  const auto a = pointeurs(argv), e = pointeurs(env);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before prctl, the child was already reparented and would never get the
  // signal, so it leaves instead.
  if (::getppid() != parent) ::_exit(127);
  ::dup2(entree, 0);
  ::dup2(sortie, 1);
  ::dup2(erreurs, 2);
  ::execve(a[0], a.data(), e.data());
  ::_exit(127);
}

std::string ligne_suivante(int fd, std::string& recu, int delai_ms) {
  for (;;) {
    if (const auto nl = recu.find('\n'); nl != std::string::npos) {
      std::string ligne = recu.substr(0, nl);
      recu.erase(0, nl + 1);
      return ligne;
    }
    pollfd p{fd, POLLIN, 0};
    // A timeout or a poll error returns an empty text, the same as an empty line.
    if (::poll(&p, 1, delai_ms) <= 0) return {};
    char tampon[65536];
    const ssize_t n = ::read(fd, tampon, sizeof tampon);
    if (n <= 0) return {};
    recu.append(tampon, static_cast<size_t>(n));
  }
}

int attendre(pid_t pid) {
  int etat = 0;
  while (::waitpid(pid, &etat, 0) < 0 && errno == EINTR) {
  }
  // A child killed by SIGKILL (9) gives 137.
  return WIFEXITED(etat) ? WEXITSTATUS(etat) : 128 + WTERMSIG(etat);
}
