// The strict decoding of the desktop application's reply lines.
#include "reponse.hpp"

#include <gtest/gtest.h>

namespace {

// The decoded records as a JSON value, so that a table can hold the expected
// outcome; an absent optional is an absent key.
Json resume(const Reponse& r) {
  // ok and outils are always present and code and texte only when set. Each block becomes
  // ["texte", t] or ["image", mime, donnees], so the expected summaries can use the array form.
  Json j = {{"ok", r.ok}, {"outils", r.outils}};
  if (r.code) j["code"] = *r.code;
  if (r.texte) j["texte"] = *r.texte;
  if (r.resultat) {
    Json blocs = Json::array();
    for (const auto& b : r.resultat->contenu) {
      if (const auto* t = std::get_if<Bloc::Texte>(&b.contenu))
        blocs.push_back({"texte", t->texte});
      else
        blocs.push_back({"image", std::get<Bloc::Image>(b.contenu).mime,
                         std::get<Bloc::Image>(b.contenu).donnees});
    }
    j["resultat"] = {{"erreur", r.resultat->erreur}, {"contenu", blocs}};
    // The structure is compared through its compact text parsed back, so the expectation sees the
    // relay's own rendering, e.g. 1e2 as 100.0.
    if (r.resultat->structure) j["resultat"]["structure"] = Json::parse(en_compact(*r.resultat->structure));
  }
  return j;
}

// Wraps milieu in n openers and n closers: imbrique(2, "[", "]") is "[[]]", and imbrique(2,
// "{\"a\":", "}", "0") is {"a":{"a":0}}.
std::string imbrique(int n, const std::string& ouvre, const std::string& ferme,
                     const std::string& milieu = "") {
  std::string s;
  for (int i = 0; i < n; ++i) s += ouvre;
  s += milieu;
  for (int i = 0; i < n; ++i) s += ferme;
  return s;
}

// resume is the expected summary as JSON text; nullptr means the line only has to be readable.
struct Lue {
  std::string ligne;
  const char* resume;
};

// A record may be an object or a positional array [ok, code, texte, outils, resultat], with
// resultat as [erreur, contenu, structure]. Optional fields given as null count as absent, and
// unknown members are skipped.
TEST(LireReponse, LignesLues) {
  const Lue cas[] = {
      {R"({"ok":true})", R"({"ok":true,"outils":[]})"},
      {R"([true])", R"({"ok":true,"outils":[]})"},
      {" \t{\"ok\":false} \t\r", R"({"ok":false,"outils":[]})"},
      {R"({"code":null,"texte":null,"ok":false,"outils":[]})", R"({"ok":false,"outils":[]})"},
      {R"({"ok":false,"code":"","texte":"Absent \u00e9\ud83d\ude00 \/"})",
       R"({"ok":false,"code":"","texte":"Absent é😀 /","outils":[]})"},
      {R"({"ok":true,"outils":["pelkor_etat","","pelkor_etat"]})",
       R"({"ok":true,"outils":["pelkor_etat","","pelkor_etat"]})"},
      {R"({"OK":1,"ok":true,"autre":{"ok":false,"x":[1,2,{"y":null}]}})",
       R"({"ok":true,"outils":[]})"},
      // A skipped member need only be well-formed, whatever the range of its numbers.
      {R"({"ok":true,"x":1e999,"resultat":{"y":[-1e999],"erreur":false,"contenu":[]}})",
       R"({"ok":true,"outils":[],"resultat":{"erreur":false,"contenu":[]}})"},
      {R"({"ok":true,"resultat":null})", R"({"ok":true,"outils":[]})"},
      {R"({"ok":true,"resultat":{"erreur":false,"contenu":[]}})",
       R"({"ok":true,"outils":[],"resultat":{"erreur":false,"contenu":[]}})"},
      {R"({"ok":true,"resultat":[false,[]]})",
       R"({"ok":true,"outils":[],"resultat":{"erreur":false,"contenu":[]}})"},
      {R"({"ok":true,"resultat":{"structure":null,"erreur":true,"contenu":[],"x":[[[]]]}})",
       R"({"ok":true,"outils":[],"resultat":{"erreur":true,"contenu":[]}})"},
      {R"({"ok":true,"resultat":{"erreur":false,"contenu":[],"structure":false}})",
       R"({"ok":true,"outils":[],"resultat":{"erreur":false,"contenu":[],"structure":false}})"},
      {R"([true,"C","T",["a"],[true,[["texte","t"]],{"b":1,"a":[1.5,-2,3]}]])",
       R"({"ok":true,"code":"C","texte":"T","outils":["a"],"resultat":{"erreur":true,
           "contenu":[["texte","t"]],"structure":{"a":[1.5,-2,3],"b":1}}})"},
      // The tag may come last; the fields of the other kind are ignored.
      {R"({"ok":true,"resultat":{"erreur":false,"contenu":[
           {"texte":"t","mime":3,"donnees":null,"genre":"texte"},
           {"genre":"image","donnees":"AAA=","mime":"image/png","mime2":[]},
           ["image","image/jpeg","!!"]]}})",
       R"({"ok":true,"outils":[],"resultat":{"erreur":false,"contenu":[
           ["texte","t"],["image","image/png","AAA="],["image","image/jpeg","!!"]]}})"},
      // Integers stay unsigned or signed, the rest become doubles; a key given twice keeps the
      // later value.
      {R"({"ok":true,"resultat":{"erreur":false,"contenu":[],"structure":
           {"a":18446744073709551615,"b":-9223372036854775808,"c":18446744073709551616,"d":1e2,
            "e":-0.0,"f":1e-400,"a":7}}})",
       R"({"ok":true,"outils":[],"resultat":{"erreur":false,"contenu":[],"structure":
           {"a":7,"b":-9223372036854775808,"c":1.8446744073709552e19,"d":100.0,"e":-0.0,
            "f":0.0}}})"},
      // Skipped members are not counted towards the nesting bound.
      {R"({"x":)" + imbrique(200, "[", "]") + R"(,"ok":true,"resultat":{"y":)" +
           imbrique(200, "{\"a\":", "}", "0") +
           R"(,"erreur":false,"contenu":[]}})",
       R"({"ok":true,"outils":[],"resultat":{"erreur":false,"contenu":[]}})"},
      {R"({"ok":true,"resultat":{"erreur":false,"contenu":[],"structure":)" +
           imbrique(125, "[", "]") + "}}",
       nullptr},
  };
  // Every line must be readable; its summary is compared only when one is given.
  for (const auto& c : cas) {
    const auto r = lire_reponse(c.ligne);
    ASSERT_TRUE(r) << c.ligne;
    if (c.resume != nullptr) {
      EXPECT_EQ(resume(*r), Json::parse(c.resume)) << c.ligne;
    }
  }
}

// Covers lines read as a whole: a duplicated known key, a wrong type or a missing required field
// refuses the line. So does a number beyond a double in a held value, though 1e-400 underflows to
// 0.0, and so does any departure from strict JSON text or valid UTF-8.
TEST(LireReponse, LignesIllisibles) {
  const std::string illisibles[] = {
      "",
      " \t",
      R"({})",
      R"([])",
      "true",
      R"("ok")",
      // the records' own rules
      R"({"ok":true,"ok":true})",
      R"({"ok":"true"})",
      R"({"ok":1})",
      R"({"ok":null})",
      R"({"ok":true,"outils":null})",
      R"({"ok":true,"outils":[1]})",
      R"({"ok":true,"code":3})",
      R"({"ok":true,"code":null,"code":"x"})",
      R"({"ok":true,"resultat":true})",
      R"({"ok":true,"resultat":{"contenu":[]}})",
      R"({"ok":true,"resultat":{"erreur":false}})",
      R"({"ok":true,"resultat":{"erreur":false,"contenu":null}})",
      R"({"ok":true,"resultat":{"erreur":false,"contenu":[],"erreur":false}})",
      R"({"ok":true,"resultat":[false]})",
      R"({"ok":true,"resultat":[false,[],null,1]})",
      R"([true,null,null,[],null,1])",
      R"([true,null,null,null])",
      // blocks
      R"({"ok":true,"resultat":[false,["texte"]]})",
      R"({"ok":true,"resultat":[false,[null]]})",
      R"({"ok":true,"resultat":[false,[["texte"]]]})",
      R"({"ok":true,"resultat":[false,[["texte","a","b"]]]})",
      R"({"ok":true,"resultat":[false,[["image","a"]]]})",
      R"({"ok":true,"resultat":[false,[[]]]})",
      R"({"ok":true,"resultat":[false,[{"genre":"Texte","texte":"t"}]]})",
      R"({"ok":true,"resultat":[false,[{"genre":"texte","genre":"texte","texte":"t"}]]})",
      R"({"ok":true,"resultat":[false,[{"texte":"t"}]]})",
      R"({"ok":true,"resultat":[false,[{"genre":"texte","texte":null}]]})",
      R"({"ok":true,"resultat":[false,[{"genre":"texte","texte":"a","texte":"b"}]]})",
      R"({"ok":true,"resultat":[false,[{"genre":"image","mime":"image/png"}]]})",
      R"({"ok":true,"resultat":[false,[{"genre":1,"texte":"t"}]]})",
      // held values: a number beyond a double, in a structure or in a block
      R"({"ok":true,"resultat":[false,[],{"a":[1e999]}]})",
      R"({"ok":true,"resultat":[false,[{"genre":"texte","texte":"t","x":-1e400}]]})",
      R"({"ok":true,"resultat":[false,[{"genre":"texte","texte":"t","mime":[1e400]}]]})",
      // strict text
      R"({"ok":true,})",
      R"({"ok":true} x)",
      R"({"ok":true}{})",
      R"({"ok":true /**/})",
      R"({'ok':true})",
      R"({"ok":True})",
      "\xEF\xBB\xBF{\"ok\":true}",
      R"({"ok":true,"x":01})",
      R"({"ok":true,"x":1.})",
      R"({"ok":true,"x":.5})",
      R"({"ok":true,"x":+1})",
      R"({"ok":true,"x":NaN})",
      R"({"ok":true,"x":1e})",
      R"({"ok":true,"x":-})",
      R"({"ok":true,"x":0x10})",
      "{\"ok\":true,\"x\":\"\t\"}",
      "{\"ok\":true,\"x\":\"\x7f\xff\"}",
      "{\"ok\":true,\"x\":\"\xc0\xaf\"}",
      "{\"ok\":true,\"x\":\"\xed\xa0\x80\"}",
      "{\"ok\":true,\"x\":\"\xf4\x90\x80\x80\"}",
      "{\"ok\":true,\"x\":\"\xe2\x82\"}",
      R"({"ok":true,"x":"\ud800"})",
      R"({"ok":true,"x":"\udc00\ud800"})",
      R"({"ok":true,"x":"\ud800\u0041"})",
      R"({"ok":true,"x":"\x"})",
      R"({"ok":true,"x":"\u12G4"})",
      R"({"ok":true,"x":"abc)",
      R"({"ok":true,"x":[1,]})",
      R"({"ok":true,"x":{"a"}})",
      std::string("{\"ok\":true}\0", 12),
      "{\"ok\":true\v}",
      // nesting
      R"({"ok":true,"resultat":{"erreur":false,"contenu":[],"structure":)" +
          imbrique(126, "[", "]") + "}}",
      R"({"x":)" + imbrique(200, "[", "]").substr(1) + R"(,"ok":true})",
  };
  // Each line must yield an empty result.
  for (const auto& ligne : illisibles) EXPECT_FALSE(lire_reponse(ligne)) << ligne;
}

// Block members count towards the bound: 123 levels fit under a block, 124 do not.
TEST(LireReponse, BorneDansUnBloc) {
  // Under a block the levels are object 1, resultat 2, contenu 3, block 4, then n arrays: 123 give
  // 127, 124 give 128.
  const auto ligne = [](int n) {
    return R"({"ok":true,"resultat":{"erreur":false,"contenu":[{"genre":"texte","texte":"t","x":)" +
           imbrique(n, "[", "]") + "}]}}";
  };
  EXPECT_TRUE(lire_reponse(ligne(123)));
  EXPECT_FALSE(lire_reponse(ligne(124)));
}

TEST(LireJson, ArgumentsBornesA127Niveaux) {
  // Arguments share the bound of 127 levels, and surrounding whitespace, newlines included, is
  // allowed.
  EXPECT_TRUE(lire_json(" \n" + imbrique(127, "[", "]") + "\r\t"));
  EXPECT_FALSE(lire_json(imbrique(128, "[", "]")));
  EXPECT_FALSE(lire_json(""));
  EXPECT_FALSE(lire_json("{"));
  // A duplicate key keeps the later value, as in reply structures.
  EXPECT_EQ(lire_json(R"({"a":1,"a":2})"), Json::parse(R"({"a":2})"));
}

}  // namespace

// Long texts are sized ahead of decoding; escapes near the sizing point must not mislead it.
TEST(LireReponse, LongTexteAvecEchappements) {
  std::string corps;
  for (int i = 0; corps.size() < 300'000; ++i)
    corps += i % 7 == 0 ? R"(\\\"é\u00e9\\)" : "abcdefgh\\\\\\\"";
  const std::string ligne = R"({"ok":true,"texte":")" + corps + R"("})";
  const auto r = lire_reponse(ligne);
  ASSERT_TRUE(r);
  // The reference is the same line decoded by the general JSON parser; both must agree byte for
  // byte.
  EXPECT_EQ(*r->texte, Json::parse(ligne)["texte"].get<std::string>());
}
