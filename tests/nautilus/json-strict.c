/* The grammar that the extension accepts before json-glib reads a text: RFC 8259 and nothing
 * more, at most 64 levels deep. */
#include <string.h>

#include "json.h"

static char* imbrique(guint niveaux) {
  GString* texte = g_string_new(NULL);
  for (guint i = 0; i < niveaux; i++) g_string_append_c(texte, '[');
  for (guint i = 0; i < niveaux; i++) g_string_append_c(texte, ']');
  return g_string_free(texte, FALSE);
}

static void grammaire(void) {
  g_autofree char* profond64 = imbrique(64);
  g_autofree char* profond65 = imbrique(65);
  struct {
    const char* texte;
    gboolean conforme;
  } cas[] = {
      {"{\"id\":1,\"r\":{\"racines\":[\"/a\"],\"gen\":-2.5e+3,\"pret\":true}}", TRUE},
      {" \t\r\n[1, 0, -0, 0.5, 1E9, 1e-9, null, false, \"\"] ", TRUE},
      {"{\"\\u00e9\\ud83d\\ude00\\\"\\\\\\/\\b\\f\\n\\r\\t\":{}}", TRUE},
      {"\"é\"", TRUE},
      {"{'a':1}", FALSE},
      {"{\"a\":'x'}", FALSE},
      {"[1]/* */", FALSE},
      {"// x\n[1]", FALSE},
      {"[1,]", FALSE},
      {"{\"a\":1,}", FALSE},
      {"{\"a\" 1}", FALSE},
      {"{1:2}", FALSE},
      {"[01]", FALSE},
      {"[.5]", FALSE},
      {"[1.]", FALSE},
      {"[+1]", FALSE},
      {"[0x10]", FALSE},
      {"[NaN]", FALSE},
      {"[1e]", FALSE},
      {"[tru]", FALSE},
      {"[\"\\x\"]", FALSE},
      {"[\"\\u12\"]", FALSE},
      {"[\"\\ud800\"]", FALSE},
      {"[\"\\udc00\\ud800\"]", FALSE},
      {"[\"\t\"]", FALSE},
      {"\xef\xbb\xbf[]", FALSE},
      {"[\"\xff\"]", FALSE},
      {"[1] [2]", FALSE},
      {"", FALSE},
      {"[", FALSE},
      {profond64, TRUE},
      {profond65, FALSE},
  };
  for (guint i = 0; i < G_N_ELEMENTS(cas); i++)
    if (json_conforme(cas[i].texte, strlen(cas[i].texte)) != cas[i].conforme)
      g_error("%s: expected %s", cas[i].texte, cas[i].conforme ? "accepted" : "refused");
  /* A NUL byte is no JSON anywhere, even where the text would otherwise end. */
  g_assert_false(json_conforme("[\"a\0\"]", 6));
  g_assert_false(json_conforme("[1]\0", 4));
}

/* What passes is read by json-glib; its members read leniently, a missing or mistyped one as
 * empty or 0. */
static void lecture(void) {
  const char texte[] = "{\"gen\":\"7\",\"pret\":true,\"racines\":{},\"lanceur\":\"/x\"}";
  g_autoptr(JsonParser) analyseur = json_parser_new();
  JsonObject* objet = objet_json(analyseur, texte, strlen(texte));
  g_assert_nonnull(objet);
  g_assert_cmpint(membre_entier(objet, "gen"), ==, 0);
  g_assert_true(membre_booleen(objet, "pret", FALSE));
  g_assert_null(membre_tableau(objet, "racines"));
  g_assert_cmpstr(membre_texte(objet, "lanceur"), ==, "/x");
  g_assert_null(objet_json(analyseur, "[1]", 3));
  g_assert_null(objet_json(analyseur, "{'a':1}", 7));
}

int main(int argc, char** argv) {
  g_test_init(&argc, &argv, NULL);
  g_test_add_func("/json/grammaire", grammaire);
  g_test_add_func("/json/lecture", lecture);
  return g_test_run();
}
