#include "racines.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "json.h"

#define CHEMIN_MAX 4096
#define FICHIER_RACINES_MAX 262144
#define LANCEUR_PAR_DEFAUT "/usr/bin/pelkor-bureau"

/* NULL until roots are first set; no root is known before that. */
static GPtrArray* racines;

char* dossier_gestionnaire(void) {
  return g_build_filename(g_get_user_data_dir(), "rodor.pelkor.bureau", "gestionnaire", NULL);
}

/* lstat, so that a symbolic link never passes; only this user may enter the directory. */
gboolean dossier_sur(const char* dossier) {
  struct stat etat;
  return lstat(dossier, &etat) == 0 && S_ISDIR(etat.st_mode) && etat.st_uid == getuid() &&
         (etat.st_mode & 077) == 0;
}

gboolean prise_sure(const char* prise) {
  struct stat etat;
  return lstat(prise, &etat) == 0 && S_ISSOCK(etat.st_mode) && etat.st_uid == getuid();
}

/* The one rule for a local path, whether a root or a file that Nautilus shows. */
gboolean chemin_valable(const char* chemin) {
  size_t n = strlen(chemin);
  return chemin[0] == '/' && n >= 2 && n <= CHEMIN_MAX && g_utf8_validate(chemin, (gssize)n, NULL);
}

gboolean porte(const char* chemin) {
  if (!racines) return FALSE;
  for (guint i = 0; i < racines->len; i++) {
    const char* racine = racines->pdata[i];
    size_t n = strlen(racine);
    if (strncmp(chemin, racine, n) == 0 && (chemin[n] == '\0' || chemin[n] == '/')) return TRUE;
  }
  return FALSE;
}

void poser_racines(JsonArray* tableau) {
  g_clear_pointer(&racines, g_ptr_array_unref);
  racines = g_ptr_array_new_with_free_func(g_free);
  if (!tableau) return;
  for (guint i = 0; i < json_array_get_length(tableau); i++) {
    const char* racine = element_texte(tableau, i);
    if (racine && chemin_valable(racine)) g_ptr_array_add(racines, g_strdup(racine));
  }
}

/* A regular file of at most the limit, read whole; one byte more tells that it grew since. A NUL
 * byte, which no JSON text holds, would cut the text short: such a file is not read either. */
static char* lire_descripteur(int fd) {
  struct stat etat;
  if (fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode) || etat.st_size > FICHIER_RACINES_MAX)
    return NULL;
  g_autofree char* texte = g_malloc(FICHIER_RACINES_MAX + 2);
  gsize lus = 0;
  while (lus <= FICHIER_RACINES_MAX) {
    ssize_t n = read(fd, texte + lus, FICHIER_RACINES_MAX + 1 - lus);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return NULL;
    if (n == 0) break;
    lus += (gsize)n;
  }
  if (lus > FICHIER_RACINES_MAX || memchr(texte, '\0', lus)) return NULL;
  texte[lus] = '\0';
  return g_steal_pointer(&texte);
}

/* One descriptor serves the checks and the reading: no link is followed, a FIFO does not block
 * the file manager, and what is read is the file that was checked. */
char* lire_fichier_racines(void) {
  g_autofree char* dossier = dossier_gestionnaire();
  if (!dossier_sur(dossier)) return NULL;
  g_autofree char* fichier = g_build_filename(dossier, "racines.json", NULL);
  int fd = open(fichier, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return NULL;
  char* texte = lire_descripteur(fd);
  close(fd);
  return texte;
}

/* The root object of racines.json, owned by the parser; NULL when the file fails its checks or
 * holds no object. */
static JsonObject* objet_du_fichier(JsonParser* analyseur) {
  g_autofree char* texte = lire_fichier_racines();
  return texte ? objet_json(analyseur, texte, strlen(texte)) : NULL;
}

void relire_racines_du_disque(void) {
  g_autoptr(JsonParser) analyseur = json_parser_new();
  JsonObject* objet = objet_du_fichier(analyseur);
  if (objet && json_object_has_member(objet, "racines"))
    poser_racines(membre_tableau(objet, "racines"));
}

char* chemin_du_lanceur(void) {
  g_autoptr(JsonParser) analyseur = json_parser_new();
  JsonObject* objet = objet_du_fichier(analyseur);
  const char* lanceur = objet ? membre_texte(objet, "lanceur") : NULL;
  return g_strdup(lanceur && lanceur[0] == '/' ? lanceur : LANCEUR_PAR_DEFAUT);
}
