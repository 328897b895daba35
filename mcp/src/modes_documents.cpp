#include "modes_documents.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "module_documents.hpp"

namespace {

struct PointEntree {
  const char* symbole;
  int statut_echec;  // the mode's own failure status
};

constexpr PointEntree point_entree(ModeDocument mode) {
  return mode == ModeDocument::pdf_texte ? PointEntree{"pelkor_pdf_texte", 2}
                                         : PointEntree{"pelkor_image_reduite", 1};
}

// The module lies at a fixed place relative to the program, the same in the
// build tree and in every installation prefix. The kernel's own record of
// the program's file is the only thing looked at: no environment variable
// and no search path can point elsewhere.
std::optional<std::string> chemin_module() {
  std::array<char, 4096> lien;
  const ssize_t n = ::readlink("/proc/self/exe", lien.data(), lien.size());
  if (n <= 0 || static_cast<size_t>(n) == lien.size()) return std::nullopt;
  const std::string_view programme(lien.data(), static_cast<size_t>(n));
  const size_t barre = programme.rfind('/');
  if (barre == std::string_view::npos) return std::nullopt;
  return std::string(programme.substr(0, barre + 1)) + PELKOR_CHEMIN_MODULE_DOCUMENTS;
}

}  // namespace

int lancer_mode(ModeDocument mode) {
  const PointEntree entree = point_entree(mode);
  const auto chemin = chemin_module();
  if (!chemin) return entree.statut_echec;
  // Every symbol bound now: a module that does not fit its libraries fails
  // here rather than in the middle of a document. Its libraries join the
  // process's global scope, as when they were linked into the program, so a
  // library preloaded in front of them still finds them behind it. It stays
  // loaded until the process ends.
  void* module = ::dlopen(chemin->c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!module) return entree.statut_echec;
  using Mode = decltype(&pelkor_pdf_texte);
  const auto lancer = reinterpret_cast<Mode>(::dlsym(module, entree.symbole));
  if (!lancer) return entree.statut_echec;
  return lancer();
}
