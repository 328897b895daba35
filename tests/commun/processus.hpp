// Running a built program as a child process in tests: its arguments, its
// environment, what it reads on standard input, what it writes, its status.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

struct Issue {
  int statut = -1;      // exit status, or -1 when ended by a signal
  int signal = 0;       // the signal that ended it, if any
  std::string sortie;   // standard output
  std::string erreurs;  // standard error
  size_t pic = 0;       // peak resident size in bytes, when measured
};

struct Lancement {
  std::vector<std::string> arguments{};                     // without the program name
  std::map<std::string, std::optional<std::string>> env{};  // nullopt: removed from the environment
  std::string entree{};         // written on standard input, then closed
  bool sortie_fermee = false;   // standard output is a pipe nobody reads: writes fail with EPIPE
  bool sortie_fichier = false;  // standard output is a regular file (in memory), read at the end
  bool xfsz_ignore = false;     // the child starts with SIGXFSZ ignored, as a shell's trap '' XFSZ
  std::vector<int> fermes{};    // descriptors among 0-2 closed in the child before it starts
  bool mesurer_pic = false;     // run through pic-memoire, which reports the peak memory
};

// The test's own environment with `changements` applied, as "NAME=value" texts.
std::vector<std::string> environnement(
    const std::map<std::string, std::optional<std::string>>& changements);

// Runs `programme` to its end and collects its streams.
Issue lancer(const std::string& programme, const Lancement& lancement);

// Starts `argv[0]` with `argv` and `env` ("NAME=value") on the three descriptors
// given, for a child that lives beside the test. Fork and exec, so that the
// child dies with the test even when the test is killed before its destructors run.
pid_t demarrer(std::vector<std::string> argv, std::vector<std::string> env, int entree,
               int sortie, int erreurs);

// The next line written on `fd`, without its newline; `recu` keeps
// what came after it. Empty at the end of the output, or after `delai_ms`
// without a byte.
std::string ligne_suivante(int fd, std::string& recu, int delai_ms);

// Waits for the end of `pid`: its exit status, or 128 + the signal that ended it.
int attendre(pid_t pid);
