/* The extension's JSON: the one writer of request lines, and lenient reading of what the
 * application sends (a missing or mistyped member reads as empty, 0 or the given default). */
#ifndef PELKOR_NAUTILUS_JSON_H
#define PELKOR_NAUTILUS_JSON_H

#include <json-glib/json-glib.h>

char* ligne_json(JsonBuilder* constructeur);
JsonObject* objet_json(JsonParser* analyseur, const char* texte, gssize longueur);

gint64 membre_entier(JsonObject* objet, const char* nom);
gboolean membre_booleen(JsonObject* objet, const char* nom, gboolean defaut);
JsonArray* membre_tableau(JsonObject* objet, const char* nom);
const char* membre_texte(JsonObject* objet, const char* nom);
const char* element_texte(JsonArray* tableau, guint i);

#endif
