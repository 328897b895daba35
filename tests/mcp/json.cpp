/*
 * Tests the relay's JSON writer: string escapes, number forms that keep integers apart from
 * doubles, object keys in byte order, and the compact and pretty layouts. The TexteJson tests
 * check that a value kept as its source text, from lire_texte_json, writes exactly like the same
 * text parsed into a Json tree by lire_json or built from such a tree. They also check that both
 * readers reject the same inputs.
 */
#include <gtest/gtest.h>

#include <limits>

#include "json.hpp"

namespace {

// Wraps ecrire_chaine, which appends a quoted string to its output, so that each case starts from
// an empty string.
std::string chaine(std::string_view texte) {
  std::string s;
  ecrire_chaine(s, texte);
  return s;
}

TEST(EcritureJson, ChainesNEchappentQueLesGuillemetsLaBarreEtLesOctetsDeControle) {
  const struct {
    std::string texte, attendu;
  } cas[] = {
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
      {"/ \x7f é €", "\"/ \x7f é €\""},
      {"", R"("")"},
  };
  for (const auto& c : cas) EXPECT_EQ(chaine(c.texte), c.attendu);
}

// Plain bytes are passed eight at a time: an escape must be found wherever it
// stands in those eight, and the bytes around it kept.
TEST(EcritureJson, EchappementsAToutePlaceDansUnLongTexte) {
  const struct {
    std::string octet, echappe;
  } cas[] = {{"\"", "\\\""}, {"\\", "\\\\"}, {std::string(1, '\0'), "\\u0000"},
             {"\x1f", "\\u001f"}, {"\n", "\\n"}, {"\x7f", "\x7f"}, {"é", "é"}};
  for (const auto& c : cas) {
    // Each text is 22 bytes: place filler bytes, the byte, 20 − place filler bytes, and the byte
    // again at the very end. Moving place from 0 to 20 puts the first escape at every offset of
    // the first eight-byte groups. For example, place 7 makes it the last byte of the first group,
    // and the final escape falls in the short tail.
    for (std::size_t place = 0; place <= 20; ++place) {
      const std::string avant(place, 'a'), apres(20 - place, 'b');
      EXPECT_EQ(chaine(avant + c.octet + apres + c.octet),
                '"' + avant + c.echappe + apres + c.echappe + '"')
          << place;
    }
  }
}

// Doubles always carry a fraction or an exponent (100.0, -0.0). Plain decimals are used from 1e-5
// up to 1e15, and exponent form outside that range, with no plus sign and no leading zeros (1e-6,
// 1e16). Infinity is written as null.
TEST(EcritureJson, NombresGardentLeurGenre) {
  const struct {
    Json valeur;
    std::string attendu;
  } cas[] = {
      {Json(std::uint64_t{20000}), "20000"},
      {Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {Json(std::int64_t{-3}), "-3"},
      {Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Json(2.5), "2.5"},
      {Json(100.0), "100.0"},
      {Json(20000.0), "20000.0"},
      {Json(-0.0), "-0.0"},
      {Json(0.1), "0.1"},
      {Json(0.001), "0.001"},
      {Json(1e-5), "0.00001"},
      {Json(1e-6), "1e-6"},
      {Json(1.5e-7), "1.5e-7"},
      {Json(1e15), "1000000000000000.0"},
      {Json(1e16), "1e16"},
      {Json(1.2345e20), "1.2345e20"},
      {Json(123456.789), "123456.789"},
      {Json(5e-324), "5e-324"},
      {Json(std::numeric_limits<double>::infinity()), "null"},
  };
  for (const auto& c : cas) EXPECT_EQ(en_compact(c.valeur), c.attendu) << c.attendu;
}

TEST(EcritureJson, NombreLuEnNotationScientifiqueRestUnDouble) {
  // Integers keep integer form, but a number read in exponent form becomes a double.
  EXPECT_EQ(en_compact(Json::parse("[1e2, -7, 0]")), "[100.0,-7,0]");
}

TEST(EcritureJson, ObjetsEnOrdreDesOctetsDesCles) {
  const Json v = Json::parse(R"({"b": 1, "a": {"z": true, "y": null}, "B": [], "é": {}, "z": ""})");
  // Byte order puts "B" (0x42) before the lowercase keys and "é", whose first byte is 0xC3, after
  // "z".
  EXPECT_EQ(en_compact(v), R"({"B":[],"a":{"y":null,"z":true},"b":1,"z":"","é":{}})");
}

TEST(EcritureJson, FormeJolie) {
  const Json v = Json::parse(
      R"({"erreur": {"texte": "Le \"chemin\"", "code": "ABSENT"}, "vide": {}, "liste": [1, [], [false]]})");
  // The pretty form indents by two spaces per level and separates keys with ": ". Empty containers
  // stay on one line, and no newline follows the last brace.
  EXPECT_EQ(en_joli(v),
            "{\n"
            "  \"erreur\": {\n"
            "    \"code\": \"ABSENT\",\n"
            "    \"texte\": \"Le \\\"chemin\\\"\"\n"
            "  },\n"
            "  \"liste\": [\n"
            "    1,\n"
            "    [],\n"
            "    [\n"
            "      false\n"
            "    ]\n"
            "  ],\n"
            "  \"vide\": {}\n"
            "}");
  EXPECT_EQ(en_joli(Json::object()), "{}");
  EXPECT_EQ(en_joli(Json::array()), "[]");
  EXPECT_EQ(en_joli(Json("x")), "\"x\"");
}

}  // namespace

namespace {

// Builds n nested arrays: depth 127 is accepted below and depth 128 is rejected.
std::string imbrique(int n) { return std::string(n, '[') + std::string(n, ']'); }

// A value held as its text is written exactly as the same text read into a
// Json: keys in byte order of their decoded bytes, later duplicates winning,
// numbers and strings in the relay's form, both layouts.
TEST(TexteJson, EcritCommeLaValeurLue) {
  const std::string textes[] = {
      "0", "-0", "-0.0", "1e2", "1E+2", "-7", "2.50", "0.1", "1e-400", "5e-324", "1.5e-7",
      "18446744073709551615", "18446744073709551616", "-9223372036854775808",
      "-9223372036854775809", "123456789012345678901234567890", "true", "false", "null",
      R"("")", R"("\/\"\\\b\f\n\r\t\u001B\u0041é\ud83d\ude00 \u00e9")", "\"é — « »\"",
      "[]", "{}", " [ ] ", " { } ", "[[],{},[[]],{\"a\":{}}]",
      R"({"b":1,"a":2,"B":3,"é":4,"":5,"\u00e9":6,"ab":7,"a\u0000":8})",
      R"({"a":1,"a":{"x":1},"b":[],"a":[3,{"z":1,"y":2,"z":3}]})",
      R"({"\u0061":1,"a":2})", R"({"a":1,"\u0061":2})",
      R"({"z":{"y":{"x":[{"w":1,"v":[2,{"u":3,"t":[]}]}],"a":{}}},"y":[],"x":"\"}"})",
      " {\n \"b\" : [ 1 , 2 ] ,\t\"a\" : { \"d\" : null , \"c\" : true } \r} ",
      R"([{"b":{"d":[1,{"f":2,"e":3}],"c":4},"a":5},{"b":6,"a":7},[{"b":8,"a":9}]])",
      R"({"entrees":[{"nom":"f.pdf","taille":48213,"chemins":[["a",["b",{"c":[1.5,-2,true,null]}]]]}]})",
      imbrique(127), "{\"a\":" + imbrique(126) + ",\"a\":" + imbrique(125) + "}",
  };
  for (const auto& texte : textes) {
    const auto arbre = lire_json(texte);
    const auto brut = lire_texte_json(texte);
    ASSERT_TRUE(arbre && brut) << texte;
    EXPECT_EQ(en_compact(*brut), en_compact(*arbre)) << texte;
    EXPECT_EQ(en_joli(*brut), en_joli(*arbre)) << texte;
    // The text-held value must report being an object exactly when the parsed tree does.
    EXPECT_EQ(brut->est_objet(), arbre->is_object()) << texte;
    // A TexteJson built from the tree must also write the same text in both layouts.
    const TexteJson fait(*arbre);
    EXPECT_EQ(en_compact(fait), en_compact(*arbre)) << texte;
    EXPECT_EQ(en_joli(fait), en_joli(*arbre)) << texte;
  }
}

// A value built here may hold texts that are not UTF-8: it is written, keys in
// order, as the value itself.
TEST(TexteJson, FaitDUneValeurConstruite) {
  // The keys and strings hold bytes that are not UTF-8, so the value cannot be checked by reading
  // text back. It is compared with Json's own writing instead.
  const Json valeur = {{"\xff\n", 1}, {"\xff" "A", {"\xfe\"", "\\\xc3"}}, {"a", nullptr}};
  EXPECT_EQ(en_compact(TexteJson(valeur)), en_compact(valeur));
  EXPECT_EQ(en_joli(TexteJson(valeur)), en_joli(valeur));
}

TEST(TexteJson, RefuseCeQueLaLectureRefuse) {
  // The rejected inputs are: empty or blank text, numbers that overflow (1e999, -1e400), depth
  // 128, a trailing comma, a key without a value, a lone surrogate, an overlong UTF-8 sequence, a
  // leading zero, two values in a row, a byte order mark, and trailing text.
  const std::string textes[] = {
      "", " ", "[1e999]", "{\"a\":-1e400}", imbrique(128), "[1,]", "{\"a\"}", "\"\\ud800\"",
      "\"\xc0\xaf\"", "01", "[] []", "\xEF\xBB\xBF{}", "{\"a\":1}x",
  };
  for (const auto& texte : textes) {
    EXPECT_FALSE(lire_json(texte)) << texte;
    EXPECT_FALSE(lire_texte_json(texte)) << texte;
  }
}

}  // namespace
