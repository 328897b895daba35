#include <gtest/gtest.h>

#include <limits>

#include "json.hpp"

namespace {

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
  EXPECT_EQ(en_compact(Json::parse("[1e2, -7, 0]")), "[100.0,-7,0]");
}

TEST(EcritureJson, ObjetsEnOrdreDesOctetsDesCles) {
  const Json v = Json::parse(R"({"b": 1, "a": {"z": true, "y": null}, "B": [], "é": {}, "z": ""})");
  EXPECT_EQ(en_compact(v), R"({"B":[],"a":{"y":null,"z":true},"b":1,"z":"","é":{}})");
}

TEST(EcritureJson, FormeJolie) {
  const Json v = Json::parse(
      R"({"erreur": {"texte": "Le \"chemin\"", "code": "ABSENT"}, "vide": {}, "liste": [1, [], [false]]})");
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
