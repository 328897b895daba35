/*
 * Tests how the token is read from PELKOR_JETON and how the application data folder is found from
 * HOME and XDG_DATA_HOME, by changing the process environment before each call. All cases share
 * one environment, so each case sets every variable it reads, and poser removes a variable when
 * given null.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "environnement.hpp"
#include "reglages.hpp"

namespace {

// A null value unsets the variable instead of setting it to empty, so "absent" and "" are separate
// cases.
void poser(const char* nom, const char* valeur) {
  if (valeur)
    ::setenv(nom, valeur, 1);
  else
    ::unsetenv(nom);
}

// The size of 85 checked at the end of the test leaves 8 bytes for the prefix (85 − 12 − 1 − 64).
// The 12 hex digits then sit at indices 8 to 19 and the underscore at index 20.
const std::string jeton =
    std::string(PELKOR_PREFIXE_JETON) + "0123456789ab_" + std::string(64, 'e');

TEST(Jeton, FormeEtBlancs) {
  std::string hexa_majuscule = jeton;
  // Index 9 falls inside the 12-digit hex group, so an uppercase hex digit is enough to reject the
  // token.
  hexa_majuscule[9] = 'A';
  std::string sans_souligne = jeton;
  sans_souligne[20] = '-';
  std::string autre_prefixe = jeton;
  // Flipping the low bit of the first byte changes the prefix while keeping the length.
  autre_prefixe[0] ^= 1;
  // White space around the token, Unicode spaces included, is trimmed. Anything else makes the
  // read fail: inner text after a space, one byte too many or too few, or a trailing incomplete
  // UTF-8 sequence.
  const struct {
    std::optional<std::string> variable;
    bool present;
  } cas[] = {
      {jeton, true},
      {jeton + "\n", true},
      {"  \t" + jeton + " \r\n", true},
      {"\u00a0\u2003" + jeton + "\u3000", true},  // Unicode white space counts too
      {std::nullopt, false},
      {"", false},
      {" \n ", false},
      {jeton.substr(1), false},
      {jeton + "0", false},
      {jeton.substr(0, 84), false},
      {hexa_majuscule, false},
      {sans_souligne, false},
      {autre_prefixe, false},
      {jeton + "\xc3", false},  // not UTF-8
      {jeton + " x", false},
  };
  for (const auto& c : cas) {
    poser("PELKOR_JETON", c.variable ? c.variable->c_str() : nullptr);
    const auto lu = lire_jeton();
    EXPECT_EQ(lu.has_value(), c.present) << (c.variable ? *c.variable : "(absent)");
    // The value is compared only when one is expected and was read, so a failed presence check
    // does not add a second failure.
    if (c.present && lu) {
      EXPECT_EQ(*lu, jeton);
    }
  }
  EXPECT_EQ(jeton.size(), 85u);
}

// XDG_DATA_HOME is used only when it is absolute, and its trailing slash is dropped. Otherwise the
// path is HOME/.local/share. An empty HOME gives a relative path, while a missing HOME acts like
// "/".
TEST(DossierApplication, XdgPuisHome) {
  const struct {
    const char* home;
    const char* xdg;
    std::string attendu;
  } cas[] = {
      {"/home/u", "/x", "/x/rodor.pelkor.bureau"},
      {"/home/u", "/data/", "/data/rodor.pelkor.bureau"},
      {"/home/u", "x", "/home/u/.local/share/rodor.pelkor.bureau"},
      {"/home/u", "", "/home/u/.local/share/rodor.pelkor.bureau"},
      {"/home/u", nullptr, "/home/u/.local/share/rodor.pelkor.bureau"},
      {"/home/u/", nullptr, "/home/u/.local/share/rodor.pelkor.bureau"},
      {"/", nullptr, "/.local/share/rodor.pelkor.bureau"},
      {"", nullptr, ".local/share/rodor.pelkor.bureau"},
      {nullptr, nullptr, "/.local/share/rodor.pelkor.bureau"},
      {nullptr, "relatif", "/.local/share/rodor.pelkor.bureau"},
  };
  for (const auto& c : cas) {
    poser("HOME", c.home);
    poser("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(dossier_application(), c.attendu)
        << (c.home ? c.home : "(absent)") << " " << (c.xdg ? c.xdg : "(absent)");
  }
}

}  // namespace
