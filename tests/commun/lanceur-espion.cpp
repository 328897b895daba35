// lanceur-espion: stands for the desktop application in the tests of the plug-ins' launchers. Each
// start appends one line to $XDG_DATA_HOME/departs: the numbers of the descriptors it was started
// with, in increasing order, separated by spaces. A test counts the lines for the starts and reads
// them to see what the launcher handed on.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

int main() {
  const char* dossier = std::getenv("XDG_DATA_HOME");
  DIR* ouverts = ::opendir("/proc/self/fd");
  if (dossier == nullptr || ouverts == nullptr) return 1;
  std::string ligne;
  for (const dirent* entree; (entree = ::readdir(ouverts)) != nullptr;) {
    const std::string nom = entree->d_name;
    if (nom == "." || nom == ".." || nom == std::to_string(::dirfd(ouverts))) continue;
    ligne += (ligne.empty() ? "" : " ") + nom;
  }
  ::closedir(ouverts);
  ligne += '\n';
  const std::string chemin = std::string(dossier) + "/departs";
  const int fd = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return 1;
  const bool ecrite = ::write(fd, ligne.data(), ligne.size()) == ssize_t(ligne.size());
  ::close(fd);
  return ecrite ? 0 : 1;
}
