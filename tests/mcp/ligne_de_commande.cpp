// The command words of pelkor-mcp, run as a process: status, and which stream gets what.
#include <gtest/gtest.h>

#include "processus.hpp"
#include "reglages.hpp"

namespace {

// The usage text is expected on the error stream for every command-word misuse.
const std::string usage =
    "pelkor-mcp 0.6.8 : le relais MCP d'Pelkor Rodor.\n"
    "\n"
    "Sans argument : le serveur MCP sur stdio (pour Claude Desktop, Claude Code, tout client "
    "MCP).\n"
    "pelkor-mcp appel <outil> ['<arguments JSON>'] : un appel, résultat en JSON, code 0 ou 1.\n"
    "pelkor-mcp outils : la liste des outils.\n"
    "\n"
    "Le jeton se donne dans la variable PELKOR_JETON. L'application Pelkor Rodor doit être "
    "ouverte.\n"
    "Documentation : https://" PELKOR_SITE "/ia/reference\n";

// Printed on one line by the exigence word; its length is checked by a separate test.
const std::string exigence =
    "identifier \"rodor.pelkor.bureau\" and anchor apple generic and certificate "
    "1[field.1.2.840.113635.100.6.2.6] and certificate leaf[field.1.2.840.113635.100.6.1.13] and "
    "certificate leaf[subject.OU] = \"" PELKOR_EQUIPE "\"\n";

// Names the expected text for a stream: Rien is empty, and Catalogue is checked only by its shape.
enum Flux { Rien, Version, Usage, Exigence, Catalogue };

struct Cas {
  std::vector<std::string> args;
  int statut;
  Flux sortie, erreurs;
};

// Rien and Catalogue both map to an empty string here, but a Catalogue output never reaches this
// call because the loop checks it separately.
std::string attendu(Flux f) {
  switch (f) {
    case Version:
      return "pelkor-mcp 0.6.8\n";
    case Usage:
      return usage;
    case Exigence:
      return exigence;
    default:
      return "";
  }
}

TEST(MotsDeCommande, StatutEtFlux) {
  // Words are matched exactly and by case, so -v, --Version and Outils all get status 2 with the
  // usage on the error stream. -V, --version and outils ignore extra words. exigence takes no
  // extra word, and appel takes a tool and at most one arguments text.
  const Cas cas[] = {
      {{"-V"}, 0, Version, Rien},           {{"--version", "x", "y"}, 0, Version, Rien},
      {{"-V", "appel"}, 0, Version, Rien},  {{"-v"}, 2, Rien, Usage},
      {{"--Version"}, 2, Rien, Usage},      {{""}, 2, Rien, Usage},
      {{"inconnu"}, 2, Rien, Usage},        {{"Outils"}, 2, Rien, Usage},
      {{"outils"}, 0, Catalogue, Rien},     {{"outils", "x", "y"}, 0, Catalogue, Rien},
      {{"exigence"}, 0, Exigence, Rien},    {{"exigence", "x"}, 2, Rien, Usage},
      {{"pdf-texte", "x"}, 2, Rien, Usage}, {{"image-reduite", "x"}, 2, Rien, Usage},
      {{"appel"}, 2, Rien, Usage},          {{"appel", "pelkor_etat", "{}", "x"}, 2, Rien, Usage},
  };
  for (const auto& c : cas) {
    const std::string nom = c.args[0] + " (" + std::to_string(c.args.size()) + ")";
    // PELKOR_JETON is unset, so none of these outcomes may depend on a token.
    const Issue r =
        lancer(PELKOR_MCP, {.arguments = c.args, .env = {{"PELKOR_JETON", std::nullopt}}});
    EXPECT_EQ(r.statut, c.statut) << nom;
    if (c.sortie == Catalogue)
      EXPECT_TRUE(r.sortie.starts_with("[\n  {\n") && r.sortie.ends_with("\n]\n")) << nom;
    else
      EXPECT_EQ(r.sortie, attendu(c.sortie)) << nom;
    EXPECT_EQ(r.erreurs, attendu(c.erreurs)) << nom;
  }
}

TEST(MotsDeCommande, ExigenceSurUneLigneDe209Caracteres) {
  EXPECT_EQ(exigence.size(), 209u + 1u);
}

// With standard output closed, the process must not end by a signal and must still exit with
// status 0.
TEST(Demarrage, SortieFermeeNeTuePasLeProcessus) {
  for (const char* mot : {"outils", "-V", "exigence"}) {
    const Issue r = lancer(PELKOR_MCP, {.arguments = {mot}, .sortie_fermee = true});
    EXPECT_EQ(r.signal, 0) << mot;
    EXPECT_EQ(r.statut, 0) << mot;
  }
}

TEST(Demarrage, DescripteursFermesOuvertsSurDevNull) {
  // Descriptors 0 and 1 are closed at start, and the usage must still reach the error stream
  // whole, with status 2.
  const Issue r = lancer(PELKOR_MCP, {.arguments = {"inconnu"}, .fermes = {0, 1}});
  EXPECT_EQ(r.statut, 2);
  EXPECT_EQ(r.erreurs, usage);
}

}  // namespace
