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

/* PDFDoc::PDFDoc(BaseStream*, const std::optional<GooString>&,
   const std::optional<GooString>&, void*, const std::function<void()>&), the
   constructor that opens a document held in memory. */
#define OUVRIR_PDF "_ZN6PDFDocC1EP10BaseStreamRKSt8optionalI9GooStringES6_PvRKSt8functionIFvvEE"
void ouvrir_pdf(void* doc, void* flux, const void* proprietaire, const void* utilisateur,
                void* donnees, const void* reconstruite) __asm__(OUVRIR_PDF);
void ouvrir_pdf(void* doc, void* flux, const void* proprietaire, const void* utilisateur,
                void* donnees, const void* reconstruite) {
  essayer("pdf");
  void (*vrai)(void*, void*, const void*, const void*, void*, const void*) =
      (void (*)(void*, void*, const void*, const void*, void*, const void*))SUIVANT(OUVRIR_PDF);
  vrai(doc, flux, proprietaire, utilisateur, donnees, reconstruite);
}
