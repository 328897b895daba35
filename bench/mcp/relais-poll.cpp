// The least a relay must do, as the benchmark's floor of CPU per call: each
// line read on standard input goes to a new connection to ia.sock, and the
// reply line comes back on standard output. One thread and poll(); no JSON,
// no peer check, no time limit.
//   relais-poll <path of ia.sock>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strlen(argv[1]) >= sizeof adresse.sun_path) return 2;
  adresse.sun_family = AF_UNIX;
  std::strcpy(adresse.sun_path, argv[1]);
  std::vector<Prise> prises;
  std::vector<pollfd> attente;
  std::string entree;
  bool fin = false;
  while (!fin || !prises.empty()) {
    attente.clear();
    if (!fin) attente.push_back({0, POLLIN, 0});
    for (const Prise& p : prises) attente.push_back({p.fd, POLLIN, 0});
    if (::poll(attente.data(), attente.size(), -1) < 0) return 1;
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
        if (!relayer(entree.data() + debut, nl + 1 - debut, prises)) return 1;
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
  return 0;
}
