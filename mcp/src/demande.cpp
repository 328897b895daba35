#include "demande.hpp"

#include <utility>

#include "reglages.hpp"
#include "utf8.hpp"

std::optional<Demande> Demande::nouvelle(const std::optional<std::string>& jeton,
                                         std::optional<std::string> client,
                                         std::optional<Appel> appel) {
  if (!jeton) return std::nullopt;
  return Demande{1, *jeton, PELKOR_VERSION, std::move(client), std::move(appel)};
}

// The record's own keys go in field order, which is not byte order; only the
// arguments, a JSON value, are written with sorted keys.
std::string Demande::ligne() const {
  // Room for the line as it mostly is, with no escape: one allocation.
  constexpr std::size_t cles = 80;  // keys, quotes and punctuation
  std::string s;
  s.reserve(cles + jeton.size() + relais.size() + (client ? client->size() : 0) +
            (appel ? appel->outil.size() + appel->arguments.taille() : 0));
  s += "{\"v\":";
  s += std::to_string(v);
  s += ",\"jeton\":";
  ecrire_chaine(s, jeton);
  s += ",\"relais\":";
  ecrire_chaine(s, relais);
  if (client) {
    s += ",\"client\":";
    ecrire_chaine(s, *client);
  }
  if (appel) {
    s += ",\"appel\":{\"outil\":";
    ecrire_chaine(s, appel->outil);
    s += ",\"arguments\":";
    if (appel->arguments.est_objet())
      ecrire_compact(s, appel->arguments);
    else
      s += "{}";  // the arguments are an object by construction
    s += '}';
  }
  s += "}\n";
  // A text that is not UTF-8 cannot be written as JSON: the line is then the
  // empty object. The callers refuse such texts before they build a request.
  if (!est_utf8(s)) return "{}\n";
  return s;
}
