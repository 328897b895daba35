// The documents module: the server maps none of the document libraries, the
// modes find their module beside the program wherever it lies, and a mode
// whose module is missing or unusable fails with its own status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "soutien.hpp"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string lire_fichier(const fs::path& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// One JSON-RPC initialize request, ended by a newline so it arrives as a single line.
const std::string initialiser =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
    R"("capabilities":{},"clientInfo":{"name":"essai","version":"1"}}})"
    "\n";

}  // namespace

TEST(ModuleDocuments, LeServeurNeProjetteAucuneBibliothequeDeDocuments) {
  int entree[2], sortie[2];
  ASSERT_EQ(::pipe2(entree, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(sortie, O_CLOEXEC), 0);
  // The child reads entree[0] and writes sortie[1]. The parent then closes its copies of those
  // ends, so closing entree[1] later leaves the server at end of input.
  const pid_t pid = demarrer({PELKOR_MCP}, environnement({}), entree[0], sortie[1], 2);
  ::close(entree[0]);
  ::close(sortie[1]);
  // Once it has answered, the server is up and idle.
  ASSERT_EQ(::write(entree[1], initialiser.data(), initialiser.size()),
            static_cast<ssize_t>(initialiser.size()));
  std::string recu;
  EXPECT_NE(ligne_suivante(sortie[0], recu, 30000), "");
  // The maps are read after the first answer, while the server is still alive, so any library it
  // loaded at startup would show.
  const std::string cartes = lire_fichier("/proc/" + std::to_string(pid) + "/maps");
  ::close(entree[1]);
  // Closing its input ends the idle server, which must exit with status 0.
  EXPECT_EQ(attendre(pid), 0);
  ::close(sortie[0]);

  // Guards against a vacuous pass: an empty or unreadable map would also lack every name checked
  // below.
  ASSERT_NE(cartes.find("libstdc++"), std::string::npos) << cartes;
  for (const char* bibliotheque :
       {"/documents.so", "libpoppler", "libpng", "libjpeg", "libgif", "libwebp", "libtiff",
        "libstb", "libfreetype", "liblcms2", "libnss3"})
    EXPECT_EQ(cartes.find(bibliotheque), std::string::npos) << bibliotheque;
}

TEST(ModuleDocuments, TrouveOuManqueSelonLaPlaceDuModule) {
  // Where the module lies relative to the program, as built and as installed.
  const fs::path programme = PELKOR_MCP;
  // For a program at bin/x and a module at lib/m.so this gives ../lib/m.so, applied below to each
  // copy's bin directory.
  const fs::path relatif = fs::path(PELKOR_MODULE).lexically_relative(programme.parent_path());
  char modele[] = "/tmp/pelkor-module-XXXXXX";
  ASSERT_NE(::mkdtemp(modele), nullptr);
  const fs::path racine = modele;

  enum class Module { absent, pas_un_elf, sans_points_d_entree, en_place };
  struct Cas {
    const char* nom;
    bool par_un_lien;  // the program started through a symbolic link
    Module module;
  };
  const Cas cas[] = {
      {"module absent", false, Module::absent},
      {"module qui n'est pas un ELF", false, Module::pas_un_elf},
      {"module sans points d'entrée", false, Module::sans_points_d_entree},
      {"programme et module copiés ailleurs", false, Module::en_place},
      {"programme lancé par un lien, sans module près du lien", true, Module::absent},
  };
  const std::string doc = pdf({afficher("Bonjour")});
  const std::string image = en_png(image_douce(40, 30));
  // Reference results from the program where it was built. They must succeed only where
  // landlock_disponible holds, but each case is compared against them either way.
  const Issue pdf_attendu = executer({"pdf-texte"}, doc);
  const Issue image_attendue = executer({"image-reduite"}, image);
  if (landlock_disponible()) {
    ASSERT_EQ(pdf_attendu.statut, 0);
    ASSERT_EQ(image_attendue.statut, 0);
  }

  int n = 0;
  for (const auto& c : cas) {
    // Each case gets its own numbered prefix, so a module placed for one case cannot be found by
    // another.
    const fs::path prefixe = racine / std::to_string(n++);
    const fs::path copie = prefixe / "bin" / "pelkor-mcp";
    const fs::path module = (copie.parent_path() / relatif).lexically_normal();
    fs::create_directories(copie.parent_path());
    fs::create_directories(module.parent_path());
    // A program started through a link is expected to find the module beside the real file, so
    // that case counts as found with nothing next to the link.
    if (c.par_un_lien)
      fs::create_symlink(programme, copie);
    else
      fs::copy_file(programme, copie);
    switch (c.module) {
      case Module::absent:
        break;
      case Module::pas_un_elf:
        std::ofstream(module) << "pas un module\n";
        break;
      case Module::sans_points_d_entree:
        fs::copy_file(PELKOR_ESPION, module);
        break;
      case Module::en_place:
        fs::copy_file(PELKOR_MODULE, module);
        break;
    }
    const bool trouve = c.par_un_lien || c.module == Module::en_place;

    const Issue ex_pdf = executer_copie(copie, {"pdf-texte"}, doc);
    const Issue ex_image = executer_copie(copie, {"image-reduite"}, image);
    if (trouve) {
      EXPECT_EQ(ex_pdf.statut, pdf_attendu.statut) << c.nom;
      EXPECT_EQ(ex_pdf.sortie, pdf_attendu.sortie) << c.nom;
      EXPECT_EQ(ex_image.statut, image_attendue.statut) << c.nom;
      EXPECT_EQ(ex_image.sortie, image_attendue.sortie) << c.nom;
    } else {
      // Without a usable module, text extraction fails with status 2 and image reduction with 1,
      // both with no output. An absent file, a non-ELF file and a library lacking entry points
      // must all behave alike.
      EXPECT_EQ(ex_pdf.statut, 2) << c.nom;
      EXPECT_EQ(ex_pdf.sortie, "") << c.nom;
      EXPECT_EQ(ex_image.statut, 1) << c.nom;
      EXPECT_EQ(ex_image.sortie, "") << c.nom;
    }
    // No case writes to standard error, whether the module is found or not.
    EXPECT_EQ(ex_pdf.erreurs, "") << c.nom;
    EXPECT_EQ(ex_image.erreurs, "") << c.nom;
  }
  fs::remove_all(racine);
}
