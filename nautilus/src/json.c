#include "json.h"

#include <string.h>

/* json-glib's parser recurses once per nesting level and overflows the stack long before a line
 * reaches its length limit; nothing the application sends nests deeper than a few levels. */
#define PROFONDEUR_MAX 64

char* ligne_json(JsonBuilder* constructeur) {
  g_autoptr(JsonGenerator) generateur = json_generator_new();
  g_autoptr(JsonNode) racine = json_builder_get_root(constructeur);
  json_generator_set_root(generateur, racine);
  g_autofree char* texte = json_generator_to_data(generateur, NULL);
  return g_strconcat(texte, "\n", NULL);
}

/* A strict reading of RFC 8259, before json-glib sees the text: json-glib's scanner also takes
 * single-quoted strings, comments and other forms, so any guard that reads less than the whole
 * grammar can be led astray while json-glib recurses once per level of nesting. What passes here
 * is read by json-glib the same way, at most PROFONDEUR_MAX levels deep. */

typedef struct {
  const char* p;
  const char* fin;
} Curseur;

static gboolean lire(Curseur* c, char attendu) {
  if (c->p == c->fin || *c->p != attendu) return FALSE;
  c->p++;
  return TRUE;
}

static void blancs(Curseur* c) {
  while (c->p < c->fin && (*c->p == ' ' || *c->p == '\t' || *c->p == '\n' || *c->p == '\r')) c->p++;
}

static gboolean chiffres(Curseur* c) {
  const char* debut = c->p;
  while (c->p < c->fin && g_ascii_isdigit(*c->p)) c->p++;
  return c->p > debut;
}

static gboolean nombre(Curseur* c) {
  lire(c, '-');
  if (!lire(c, '0') && !(c->p < c->fin && *c->p >= '1' && *c->p <= '9' && chiffres(c)))
    return FALSE;
  if (lire(c, '.') && !chiffres(c)) return FALSE;
  if (lire(c, 'e') || lire(c, 'E')) {
    if (!lire(c, '+')) lire(c, '-');
    if (!chiffres(c)) return FALSE;
  }
  return TRUE;
}

/* The four hexadecimal digits that follow a backslash and "u"; -1 when they are not all there. */
static int unite(Curseur* c) {
  if (c->fin - c->p < 4) return -1;
  int valeur = 0;
  for (int i = 0; i < 4; i++) {
    int chiffre = g_ascii_xdigit_value(*c->p++);
    if (chiffre < 0) return -1;
    valeur = valeur * 16 + chiffre;
  }
  return valeur;
}

/* A surrogate escape stands only in a pair, the one form that json-glib reads too. */
static gboolean echappement_u(Curseur* c) {
  int u = unite(c);
  if (u < 0 || (u >= 0xDC00 && u <= 0xDFFF)) return FALSE;
  if (u < 0xD800 || u > 0xDBFF) return TRUE;
  if (!lire(c, '\\') || !lire(c, 'u')) return FALSE;
  int bas = unite(c);
  return bas >= 0xDC00 && bas <= 0xDFFF;
}

/* The text is already known to be UTF-8: only the bytes below 0x20 are refused as such. */
static gboolean chaine(Curseur* c) {
  if (!lire(c, '"')) return FALSE;
  while (c->p < c->fin) {
    unsigned char o = (unsigned char)*c->p++;
    if (o == '"') return TRUE;
    if (o < 0x20) return FALSE;
    if (o != '\\') continue;
    if (c->p == c->fin) return FALSE;
    char e = *c->p++;
    if (e == 'u') {
      if (!echappement_u(c)) return FALSE;
    } else if (e == '\0' || !strchr("\"\\/bfnrt", e)) {
      return FALSE;
    }
  }
  return FALSE;
}

static gboolean litteral(Curseur* c, const char* mot) {
  gsize n = strlen(mot);
  if ((gsize)(c->fin - c->p) < n || memcmp(c->p, mot, n) != 0) return FALSE;
  c->p += n;
  return TRUE;
}

static gboolean scalaire(Curseur* c) {
  if (c->p == c->fin) return FALSE;
  switch (*c->p) {
    case '"':
      return chaine(c);
    case 't':
      return litteral(c, "true");
    case 'f':
      return litteral(c, "false");
    case 'n':
      return litteral(c, "null");
    default:
      return nombre(c);
  }
}

/* A member's name and its colon, up to its value. */
static gboolean cle(Curseur* c) {
  if (!chaine(c)) return FALSE;
  blancs(c);
  if (!lire(c, ':')) return FALSE;
  blancs(c);
  return TRUE;
}

gboolean json_conforme(const char* texte, gsize longueur) {
  if (!g_utf8_validate(texte, (gssize)longueur, NULL)) return FALSE;
  Curseur c = {texte, texte + longueur};
  /* The closing bracket of every open array or object, innermost last. */
  char fermantes[PROFONDEUR_MAX];
  int profondeur = 0;
  blancs(&c);
  for (;;) {
    /* A value begins here: an array or object opens, or a scalar stands whole. */
    if (c.p < c.fin && (*c.p == '[' || *c.p == '{')) {
      if (profondeur == PROFONDEUR_MAX) return FALSE;
      char fermante = *c.p++ == '[' ? ']' : '}';
      fermantes[profondeur++] = fermante;
      blancs(&c);
      if (!lire(&c, fermante)) {
        if (fermante == '}' && !cle(&c)) return FALSE;
        continue;
      }
      profondeur--;
    } else if (!scalaire(&c)) {
      return FALSE;
    }
    /* After a value: close what ends here, then a comma opens the next element or member. */
    for (;;) {
      blancs(&c);
      if (profondeur == 0) return c.p == c.fin;
      if (lire(&c, fermantes[profondeur - 1])) {
        profondeur--;
        continue;
      }
      if (!lire(&c, ',')) return FALSE;
      blancs(&c);
      if (fermantes[profondeur - 1] == '}' && !cle(&c)) return FALSE;
      break;
    }
  }
}

JsonObject* objet_json(JsonParser* analyseur, const char* texte, gsize longueur) {
  if (!json_conforme(texte, longueur)) return NULL;
  if (!json_parser_load_from_data(analyseur, texte, (gssize)longueur, NULL)) return NULL;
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
