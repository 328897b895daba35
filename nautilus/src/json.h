/* The extension's JSON: the one writer of request lines, and the reading of what the application
 * sends: the grammar strictly, the members leniently (a missing or mistyped member reads as empty,
 * 0 or the given default). */
#ifndef PELKOR_NAUTILUS_JSON_H
#define PELKOR_NAUTILUS_JSON_H

#include <json-glib/json-glib.h>

char* ligne_json(JsonBuilder* constructeur);
/* The text is one JSON value by RFC 8259 in UTF-8, nested at most 64 levels deep. */
gboolean json_conforme(const char* texte, gsize longueur);
/* The root object of a text that passes json_conforme, owned by the parser; NULL otherwise. */
JsonObject* objet_json(JsonParser* analyseur, const char* texte, gsize longueur);

gint64 membre_entier(JsonObject* objet, const char* nom);
gboolean membre_booleen(JsonObject* objet, const char* nom, gboolean defaut);
JsonArray* membre_tableau(JsonObject* objet, const char* nom);
const char* membre_texte(JsonObject* objet, const char* nom);
const char* element_texte(JsonArray* tableau, guint i);

#endif
