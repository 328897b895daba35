/* The launcher that the tests name in racines.json: each start appends one line to the file
 * "demarrages" in $XDG_DATA_HOME, the folder of the test, with the number of its arguments and then
 * every descriptor beyond the standard streams that it was started with. */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  (void)argv;
  char ligne[4096];
  int n = snprintf(ligne, sizeof ligne, "%d", argc - 1);
  DIR* dossier = opendir("/proc/self/fd");
  if (!dossier) return 1;
  for (struct dirent* entree; (entree = readdir(dossier));) {
    int fd = atoi(entree->d_name);
    if (entree->d_name[0] == '.' || fd <= 2 || fd == dirfd(dossier)) continue;
    n += snprintf(ligne + n, sizeof ligne - (size_t)n, " %d", fd);
    if ((size_t)n >= sizeof ligne) return 1;
  }
  closedir(dossier);
  const char* donnees = getenv("XDG_DATA_HOME");
  char chemin[4096];
  if (!donnees || snprintf(chemin, sizeof chemin, "%s/demarrages", donnees) >= (int)sizeof chemin)
    return 1;
  FILE* demarrages = fopen(chemin, "a");
  if (!demarrages) return 1;
  fprintf(demarrages, "%s\n", ligne);
  return fclose(demarrages) == 0 ? 0 : 1;
}
