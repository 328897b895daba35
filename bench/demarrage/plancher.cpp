// The floor of the start-up benchmark: the least a C++ program on this
// toolchain does in the same roles. With -V it writes a version line; without
// arguments it answers each line of standard input with one line, like an
// idle server that has taken its client's first request.
#include <unistd.h>

#include <string>
#include <string_view>

namespace {

bool ecrire(std::string_view s) {
  return ::write(1, s.data(), s.size()) == ssize_t(s.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return ecrire(std::string("plancher ") + argv[1] + "\n") ? 0 : 1;
  char tampon[4096];
  for (ssize_t n; (n = ::read(0, tampon, sizeof tampon)) > 0;)
    for (ssize_t i = 0; i < n; ++i)
      if (tampon[i] == '\n' && !ecrire("{}\n")) return 1;
  return 0;
}
