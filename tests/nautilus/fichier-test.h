/* A file as Nautilus hands it to the extension: a location, and a record of the emblems added and
 * of the times the extension asked for it to be updated again. */
#ifndef PELKOR_TEST_FICHIER_H
#define PELKOR_TEST_FICHIER_H

#include <nautilus-extension.h>

#define FICHIER_TYPE_TEST (fichier_test_get_type())
G_DECLARE_FINAL_TYPE(FichierTest, fichier_test, FICHIER, TEST, GObject)

/* A local file at this path; NULL gives a file without a local path. */
FichierTest* fichier_test_new(const char* chemin);
/* The emblems added since the last call, separated by spaces; "" when none. */
char* fichier_test_emblemes(FichierTest* fichier);
guint fichier_test_invalidations(FichierTest* fichier);

#endif
