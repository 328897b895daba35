// libFuzzer target: any bytes as one line that the Nautilus extension's client receives on
// finder.sock, handled as the client handles it. Besides crashes, stack overflows and leaks, it
// checks that the client's grammar guard takes exactly what a strict reader takes within 64 levels
// of nesting: nlohmann's reader, which also refuses surrogate escapes that stand alone.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// The client is C on GLib; these are its functions, with GLib's types spelt out.
extern "C" {
void creer_tables(void);
void traiter_ligne(const char* ligne, std::size_t longueur);
int json_conforme(const char* texte, std::size_t longueur);
}

namespace {

using nlohmann::json;

// Reads the text and measures its deepest nesting; a number beyond a double's range, which
// nlohmann alone refuses, leaves the reading undecided.
class Profondeur : public json::json_sax_t {
 public:
  int maximum = 0;
  bool indecis = false;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return entrer(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return sortir(); }
  bool start_array(std::size_t) override { return entrer(); }
  bool end_array() override { return sortir(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    indecis = dynamic_cast<const json::out_of_range*>(&e) != nullptr;
    return false;
  }

 private:
  int profondeur_ = 0;
  bool entrer() {
    maximum = std::max(maximum, ++profondeur_);
    return true;
  }
  bool sortir() {
    --profondeur_;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  static const bool pret = (creer_tables(), true);
  (void)pret;
  const char* ligne = reinterpret_cast<const char*>(donnees);
  traiter_ligne(ligne, taille);
  Profondeur profondeur;
  const bool lue = json::sax_parse(std::string_view(ligne, taille), &profondeur);
  if (profondeur.indecis) return 0;
  // nlohmann takes a NUL byte for the end of the text and skips a leading byte order mark; neither
  // is JSON.
  const std::string_view texte(ligne, taille);
  const bool sans_nul = texte.find('\0') == std::string_view::npos;
  const bool sans_bom = texte.substr(0, 3) != "\xEF\xBB\xBF";
  const bool attendu = lue && sans_nul && sans_bom && profondeur.maximum <= 64;
  if ((json_conforme(ligne, taille) != 0) != attendu) __builtin_trap();
  return 0;
}
