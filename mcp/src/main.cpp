// pelkor-mcp: process start, command words and exit statuses.
#include <csignal>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "appel.hpp"
#include "environnement.hpp"
#include "modes_documents.hpp"
#include "reglages.hpp"
#include "serveur.hpp"
#include "sortie.hpp"

namespace {

// Exit status for a command line that is not accepted; the commands themselves return 0 or 1.
constexpr int statut_usage = 2;

constexpr std::string_view ligne_version = "pelkor-mcp " PELKOR_VERSION "\n";

constexpr std::string_view texte_usage =
    "pelkor-mcp " PELKOR_VERSION " : le relais MCP d'Pelkor Rodor.\n"
    "\n"
    "Sans argument : le serveur MCP sur stdio (pour Claude Desktop, Claude Code, tout client "
    "MCP).\n"
    "pelkor-mcp appel <outil> ['<arguments JSON>'] : un appel, résultat en JSON, code 0 ou 1.\n"
    "pelkor-mcp outils : la liste des outils.\n"
    "\n"
    "Le jeton se donne dans la variable PELKOR_JETON. L'application Pelkor Rodor doit être "
    "ouverte.\n"
    "Documentation : https://" PELKOR_SITE "/ia/reference\n";

constexpr std::string_view texte_exigence =
    "identifier \"rodor.pelkor.bureau\" and anchor apple generic and certificate "
    "1[field.1.2.840.113635.100.6.2.6] and certificate leaf[field.1.2.840.113635.100.6.1.13] "
    "and certificate leaf[subject.OU] = \"" PELKOR_EQUIPE "\"\n";

// Descriptors 0-2 left closed by the parent would otherwise be taken by the
// first file or socket we open; SIGPIPE would end us on a closed reader.
void preparer_processus() {
  // F_GETFD failing with EBADF shows the descriptor is closed; an open descriptor, or any other
  // failure, is left as it is.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open returns the lowest free descriptor, and lower ones were already filled, so /dev/null
    // usually lands on fd itself and only needs O_CLOEXEC cleared; otherwise it is duplicated onto
    // fd and the extra copy closed.
    const int nul = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nul >= 0 && nul != fd) {
      ::dup2(nul, fd);
      ::close(nul);
    } else if (nul == fd) {
      ::fcntl(fd, F_SETFD, 0);
    }
  }
  // With SIGPIPE ignored, a write to a closed pipe fails with EPIPE instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
}

int ecrire_et_rendre(int fd, std::string_view texte, int statut) {
  ecrire_tout(fd, texte);
  return statut;
}

int usage() { return ecrire_et_rendre(2, texte_usage, statut_usage); }

// The runtime's words for a service task that ended by an exception.
std::string texte_de_panique(std::exception_ptr e) {
  // Rethrowing is the only way to reach the exception's message; an exception not derived from
  // std::exception gets the text without one.
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return std::string("task 1 panicked with message ") + x.what();
  } catch (...) {
    return "task 1 panicked";
  }
}

// The MCP server on standard input and output.
int serveur() {
  // Held in an optional so that a constructor that throws becomes exit status 1 rather than an
  // uncaught exception; the 1 is the concurrency hint for one thread.
  std::optional<asio::io_context> boucle;
  try {
    boucle.emplace(1);
  } catch (...) {
    return 1;
  }
  std::string dossier = dossier_application();
  std::optional<std::string> jeton = lire_jeton();
  std::optional<std::string> erreur;
  asio::co_spawn(*boucle, servir(std::move(dossier), std::move(jeton)),
                 [&](std::exception_ptr e, std::optional<std::string> issue) {
                   // Either a panic text or the error the task returned ends up on stderr with
                   // status 1; nothing at all means a normal end.
                   erreur = e ? texte_de_panique(e) : std::move(issue);
                   boucle->stop();  // requests still waiting have lost their client
                 });
  // Returns once the completion handler stops the loop, even if other work is still queued.
  boucle->run();
  if (!erreur) return 0;
  ecrire_tout(2, "pelkor-mcp : " + *erreur + "\n");
  return 1;
}

int choisir(const std::vector<std::string_view>& args) {
  const std::string_view mot = args[0];
  // Counts the words after the command word: "appel outil '{}'" gives 2, so the third word becomes
  // the arguments.
  const size_t suite = args.size() - 1;
  if (mot == "-V" || mot == "--version") return ecrire_et_rendre(1, ligne_version, 0);
  // Any words after "outils" are ignored.
  if (mot == "outils") return imprimer_catalogue();
  if (mot == "appel" && (suite == 1 || suite == 2))
    return appeler(args[1], suite == 2 ? std::optional(args[2]) : std::nullopt);
  if (mot == "exigence" && suite == 0) return ecrire_et_rendre(1, texte_exigence, 0);
  if (mot == "pdf-texte" && suite == 0) return lancer_mode(ModeDocument::pdf_texte);
  if (mot == "image-reduite" && suite == 0) return lancer_mode(ModeDocument::image_reduite);
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  preparer_processus();
  // With argc 0 the vector is empty; otherwise argv[0] is skipped.
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.empty()) return serveur();
  return choisir(args);
}
