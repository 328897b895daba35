// The least a relay must do, as the benchmark's floor of CPU per call: each
// line read on standard input goes to a new connection to ia.sock, and the
// reply line comes back on standard output. One thread and poll(); no JSON,
// no peer check, no time limit. With --fils, standard input is read and
// standard output written on threads of their own that hand the bytes over
// through pipes, as pelkor-mcp's design does: the floor of that design.
//   relais-poll [--fils] <path of ia.sock>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

sockaddr_un adresse{};

struct Prise {
  int fd;
  std::string recu;
};

bool ecrire_tout(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// Opens a connection and sends one line, newline included.
bool relayer(const char* ligne, size_t n, std::vector<Prise>& prises) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 ||
      !ecrire_tout(fd, ligne, n)) {
    ::close(fd);
    return false;
  }
  prises.push_back({fd, {}});
  return true;
}

// Reads what the connection has; true once its line went out and it closed.
bool recevoir(Prise& p) {
  char tampon[8192];
  const ssize_t n = ::read(p.fd, tampon, sizeof tampon);
  if (n <= 0) return true;
  p.recu.append(tampon, static_cast<size_t>(n));
  const size_t nl = p.recu.find('\n');
  if (nl == std::string::npos) return false;
  ecrire_tout(1, p.recu.data(), nl + 1);
  return true;
}

// Copies `de` into `vers` until `de` ends, then closes `vers`.
void recopier(int de, int vers) {
  char tampon[65536];
  for (ssize_t n; (n = ::read(de, tampon, sizeof tampon)) > 0;)
    if (!ecrire_tout(vers, tampon, static_cast<size_t>(n))) break;
  ::close(vers);
}

// Puts a thread between each standard stream and the poll() loop: the loop
// then reads and writes pipes, as it would read and write the streams.
std::vector<std::thread> fils_aux_flux() {
  const int entree = ::dup(0), sortie = ::dup(1);
  int vers_boucle[2], depuis_boucle[2];
  if (entree < 0 || sortie < 0 || ::pipe(vers_boucle) || ::pipe(depuis_boucle)) std::abort();
  ::dup2(vers_boucle[0], 0);
  ::dup2(depuis_boucle[1], 1);
  ::close(vers_boucle[0]);
  ::close(depuis_boucle[1]);
  std::vector<std::thread> fils;
  fils.emplace_back(recopier, entree, vers_boucle[1]);
  fils.emplace_back(recopier, depuis_boucle[0], sortie);
  return fils;
}

}  // namespace

int main(int argc, char** argv) {
  const bool avec_fils = argc == 3 && std::strcmp(argv[1], "--fils") == 0;
  if (argc != 2 + avec_fils || std::strlen(argv[argc - 1]) >= sizeof adresse.sun_path) return 2;
  adresse.sun_family = AF_UNIX;
  std::strcpy(adresse.sun_path, argv[argc - 1]);
  std::vector<std::thread> fils;
  if (avec_fils) fils = fils_aux_flux();
  std::vector<Prise> prises;
  std::vector<pollfd> attente;
  std::string entree;
  bool fin = false;
  // A failure ends the process with exit(), the stream threads with it.
  while (!fin || !prises.empty()) {
    attente.clear();
    if (!fin) attente.push_back({0, POLLIN, 0});
    for (const Prise& p : prises) attente.push_back({p.fd, POLLIN, 0});
    if (::poll(attente.data(), attente.size(), -1) < 0) std::exit(1);
    size_t k = 0;
    if (!fin && (attente[k++].revents & (POLLIN | POLLHUP))) {
      char tampon[65536];
      const ssize_t n = ::read(0, tampon, sizeof tampon);
      if (n <= 0)
        fin = true;
      else
        entree.append(tampon, static_cast<size_t>(n));
      size_t debut = 0;
      for (size_t nl; (nl = entree.find('\n', debut)) != std::string::npos; debut = nl + 1)
        if (!relayer(entree.data() + debut, nl + 1 - debut, prises)) std::exit(1);
      entree.erase(0, debut);
    }
    // Connections opened just now are not in this round's set.
    const size_t suivies = attente.size() - k;
    for (size_t i = 0, j = 0; i < suivies; ++i, ++k) {
      if ((attente[k].revents & (POLLIN | POLLHUP | POLLERR)) && recevoir(prises[j])) {
        ::close(prises[j].fd);
        prises.erase(prises.begin() + static_cast<long>(j));
      } else {
        ++j;
      }
    }
  }
  // The writing thread drains what is left, then both end with their streams.
  ::close(1);
  for (std::thread& f : fils) f.join();
  return 0;
}
