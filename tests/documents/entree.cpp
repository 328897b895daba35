// Reading standard input up to a limit, from a regular file (sized in advance)
// and from a pipe (read in blocks).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "entree.hpp"
#include "sortie.hpp"

namespace {

std::string octets(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

}  // namespace

TEST(LireEntree, JusquALaLimite) {
  std::signal(SIGPIPE, SIG_IGN);
  constexpr size_t max = 3 << 20;  // several blocks
  for (const size_t taille : {size_t{0}, size_t{1}, max - 1, max, max + 1, 3 * max}) {
    const std::string contenu = octets(taille);
    const std::string attendu = contenu.substr(0, std::min(taille, max));

    const int fichier = ::memfd_create("entree", MFD_CLOEXEC);
    ecrire_tout(fichier, contenu);
    ::lseek(fichier, 0, SEEK_SET);
    EXPECT_EQ(lire_entree(fichier, max), attendu) << "fichier de " << taille;
    ::close(fichier);

    int tube[2];
    ASSERT_EQ(::pipe2(tube, O_CLOEXEC), 0);
    std::thread ecrivain([&] {
      ecrire_tout(tube[1], contenu);
      ::close(tube[1]);
    });
    EXPECT_EQ(lire_entree(tube[0], max), attendu) << "tube de " << taille;
    ::close(tube[0]);  // the writer of the longer inputs stops on EPIPE
    ecrivain.join();
  }
}

TEST(LireEntree, ErreurDeLecture) {
  const int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_FALSE(lire_entree(fd, 100));
  ::close(fd);
}
