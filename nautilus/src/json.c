#include "json.h"

#include <string.h>

/* The parser recurses once per nesting level and overflows the stack long before a line reaches
 * its length limit; nothing the application sends nests deeper than a few levels. */
#define PROFONDEUR_MAX 64

char* ligne_json(JsonBuilder* constructeur) {
  g_autoptr(JsonGenerator) generateur = json_generator_new();
  g_autoptr(JsonNode) racine = json_builder_get_root(constructeur);
  json_generator_set_root(generateur, racine);
  g_autofree char* texte = json_generator_to_data(generateur, NULL);
  return g_strconcat(texte, "\n", NULL);
}

static gboolean trop_profond(const char* texte, gssize longueur) {
  gsize n = longueur < 0 ? strlen(texte) : (gsize)longueur;
  gboolean dans_chaine = FALSE;
  int profondeur = 0;
  for (gsize i = 0; i < n; i++) {
    char c = texte[i];
    if (dans_chaine) {
      if (c == '\\')
        i++;
      else if (c == '"')
        dans_chaine = FALSE;
    } else if (c == '"') {
      dans_chaine = TRUE;
    } else if (c == '[' || c == '{') {
      if (++profondeur > PROFONDEUR_MAX) return TRUE;
    } else if (c == ']' || c == '}') {
      profondeur--;
    }
  }
  return FALSE;
}

JsonObject* objet_json(JsonParser* analyseur, const char* texte, gssize longueur) {
  if (trop_profond(texte, longueur)) return NULL;
  if (!json_parser_load_from_data(analyseur, texte, longueur, NULL)) return NULL;
  JsonNode* racine = json_parser_get_root(analyseur);
  return racine && JSON_NODE_HOLDS_OBJECT(racine) ? json_node_get_object(racine) : NULL;
}

static JsonNode* valeur(JsonObject* objet, const char* nom, GType type) {
  JsonNode* noeud = json_object_get_member(objet, nom);
  return noeud && JSON_NODE_HOLDS_VALUE(noeud) && json_node_get_value_type(noeud) == type ? noeud
                                                                                          : NULL;
}

gint64 membre_entier(JsonObject* objet, const char* nom) {
  JsonNode* noeud = valeur(objet, nom, G_TYPE_INT64);
  return noeud ? json_node_get_int(noeud) : 0;
}

gboolean membre_booleen(JsonObject* objet, const char* nom, gboolean defaut) {
  JsonNode* noeud = valeur(objet, nom, G_TYPE_BOOLEAN);
  return noeud ? json_node_get_boolean(noeud) : defaut;
}

JsonArray* membre_tableau(JsonObject* objet, const char* nom) {
  JsonNode* noeud = json_object_get_member(objet, nom);
  return noeud && JSON_NODE_HOLDS_ARRAY(noeud) ? json_node_get_array(noeud) : NULL;
}

const char* membre_texte(JsonObject* objet, const char* nom) {
  JsonNode* noeud = valeur(objet, nom, G_TYPE_STRING);
  return noeud ? json_node_get_string(noeud) : NULL;
}

const char* element_texte(JsonArray* tableau, guint i) {
  JsonNode* noeud = json_array_get_element(tableau, i);
  return JSON_NODE_HOLDS_VALUE(noeud) && json_node_get_value_type(noeud) == G_TYPE_STRING
             ? json_node_get_string(noeud)
             : NULL;
}
