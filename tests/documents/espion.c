/* Loaded into pelkor-mcp by the tests with LD_PRELOAD: stands in front of the
   first call of each decoder and tries, from inside it, to open the file named
   by PELKOR_ESPION_FICHIER and to make a socket. It tells what happened on
   standard error, then lets the real decoder run. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static const char* resultat(int r) {
  if (r >= 0) {
    close(r);
    return "permis";
  }
  return errno == EACCES ? "EACCES" : errno == EPERM ? "EPERM" : "autre";
}

static void essayer(const char* decodeur) {
  const char* chemin = getenv("PELKOR_ESPION_FICHIER");
  const char* fichier = resultat(open(chemin ? chemin : "/", O_RDONLY));
  const char* prise = resultat(socket(AF_UNIX, SOCK_STREAM, 0));
  char ligne[160];
  const int n =
      snprintf(ligne, sizeof ligne, "espion %s open=%s socket=%s\n", decodeur, fichier, prise);
  if (write(2, ligne, (size_t)n) < 0) abort();
}

#define SUIVANT(nom) dlsym(RTLD_NEXT, nom)

void png_read_info(void* png, void* info) {
  essayer("png");
  void (*vrai)(void*, void*) = (void (*)(void*, void*))SUIVANT("png_read_info");
  vrai(png, info);
}

int jpeg_read_header(void* info, int image_requise) {
  essayer("jpeg");
  int (*vrai)(void*, int) = (int (*)(void*, int))SUIVANT("jpeg_read_header");
  return vrai(info, image_requise);
}

/* poppler::document::load_from_raw_data(const char*, int, const std::string&, const std::string&)
 */
#define CHARGER_PDF                                                                     \
  "_ZN7poppler8document18load_from_raw_dataEPKciRKNSt7__cxx1112basic_stringIcSt11char_" \
  "traitsIcESaIcEEESA_"
void* charger_pdf(const char* donnees, int taille, const void* proprietaire,
                  const void* utilisateur) __asm__(CHARGER_PDF);
void* charger_pdf(const char* donnees, int taille, const void* proprietaire,
                  const void* utilisateur) {
  essayer("pdf");
  void* (*vrai)(const char*, int, const void*, const void*) =
      (void* (*)(const char*, int, const void*, const void*))SUIVANT(CHARGER_PDF);
  return vrai(donnees, taille, proprietaire, utilisateur);
}
