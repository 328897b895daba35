// The request line, byte for byte.
#include "demande.hpp"

#include <gtest/gtest.h>

#include "appli_ia.hpp"

namespace {

// Builds the prefix every well-formed line starts with: version, valid token and relay version.
// The closing brace is left off so that each test can append the optional fields and then close
// the object itself.
std::string debut() {
  return R"({"v":1,"jeton":")" + jeton_valable() + R"(","relais":"0.6.8")";
}

// Dereferences the result of nouvelle without checking it, so this helper is only for cases that
// have a token.
std::string ligne(std::optional<std::string> client, std::optional<Appel> appel) {
  return Demande::nouvelle(jeton_valable(), std::move(client), std::move(appel))->ligne();
}

Appel appel(std::string outil, const char* arguments) {
  // Dereferences the parse result, so arguments given here must be valid JSON.
  return Appel{std::move(outil), *lire_texte_json(arguments)};
}

TEST(Demande, SansJetonPasDeDemande) {
  // With no token, nouvelle yields an empty result and no line can be written.
  EXPECT_FALSE(Demande::nouvelle(std::nullopt, "client", appel("pelkor_etat", "{}")));
}

// A missing client or call is left out of the line rather than written as null. Arguments are
// written again in compact form with keys in byte order, so "page" follows "chemin" and the spaces
// are dropped.
TEST(Demande, ChampsDansLOrdreDuRecord) {
  EXPECT_EQ(ligne(std::nullopt, std::nullopt), debut() + "}\n");
  EXPECT_EQ(ligne("Claude 1.0", std::nullopt), debut() + R"(,"client":"Claude 1.0"})"
                                                         "\n");
  EXPECT_EQ(ligne("pelkor-mcp appel 0.6.8",
                  appel("pelkor_lister", R"({"page": 2, "chemin": "Factures/2026"})")),
            debut() + R"(,"client":"pelkor-mcp appel 0.6.8","appel":{"outil":"pelkor_lister",)"
                      R"("arguments":{"chemin":"Factures/2026","page":2}}})"
                      "\n");
  EXPECT_EQ(ligne(std::nullopt, appel("pelkor_etat", "{}")),
            debut() + R"(,"appel":{"outil":"pelkor_etat","arguments":{}}})"
                      "\n");
}

struct Cas {
  const char* outil;
  const char* arguments;  // as an MCP client may send them
  const char* ecrit;      // the call part of the line
};

// Only control bytes below 0x20 are escaped, so DEL and é pass through. 1e2 comes back as 100.0,
// while the largest uint64 and the smallest int64 keep their integer form.
TEST(Demande, EchappementsEtNombres) {
  const Cas cas[] = {
      {"a\"b\\c\nd", "{}", R"({"outil":"a\"b\\c\nd","arguments":{}})"},
      {"\x01\x1b\x7f/é", "{}", "{\"outil\":\"\\u0001\\u001b\x7f/é\",\"arguments\":{}}"},
      {"x", R"({"b": 1, "a": {"z": true, "y": null}})",
       R"({"outil":"x","arguments":{"a":{"y":null,"z":true},"b":1}})"},
      {"x", R"({"b": 0, "B": 0, "a": 0, "é": 0})",
       R"({"outil":"x","arguments":{"B":0,"a":0,"b":0,"é":0}})"},
      {"x", R"({"n": [20000, -3, 2.5, 1e2, 0.1, 18446744073709551615, -9223372036854775808]})",
       R"({"outil":"x","arguments":{"n":[20000,-3,2.5,100.0,0.1,18446744073709551615,-9223372036854775808]}})"},
      {"x", R"({"t": "tab\there\u0000\f\b\r"})",
       R"({"outil":"x","arguments":{"t":"tab\there\u0000\f\b\r"}})"},
      {"pelkor_inconnu", R"({"l": [], "o": {}})",
       R"({"outil":"pelkor_inconnu","arguments":{"l":[],"o":{}}})"},
  };
  for (const auto& c : cas) {
    const auto l = ligne(std::nullopt, Appel{c.outil, *lire_texte_json(c.arguments)});
    // The arguments text is streamed into the failure message to show which case failed.
    EXPECT_EQ(l, debut() + ",\"appel\":" + c.ecrit + "}\n") << c.arguments;
  }
}

// Bytes that are not UTF-8 cannot be a JSON string: the whole line falls back to "{}".
TEST(Demande, TexteHorsUtf8) {
  // A single non-UTF-8 byte, in the tool name or in the client, drops every field, the token
  // included.
  EXPECT_EQ(ligne(std::nullopt, appel("pelkor_\xff", "{}")), "{}\n");
  EXPECT_EQ(ligne("client \xc3", std::nullopt), "{}\n");
}

}  // namespace
