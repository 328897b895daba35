/*
 * Lists the known protocol versions as JSON, picks the version answered to a handshake, tells
 * which versions take the newer tool-result form, and checks a request's _meta. A named version
 * that is a string but unknown is refused first; "server/discover" or a newer named version then
 * requires a named version and a capabilities object.
 */
#include "versions.hpp"

#include <algorithm>

namespace mcp {

namespace {

constexpr std::string_view version_de_repli = "2025-11-25";

bool est_connue(std::string_view version) {
  return std::find(versions_connues.begin(), versions_connues.end(), version) !=
         versions_connues.end();
}

}  // namespace

Json versions_en_json() {
  Json liste = Json::array();
  for (const auto v : versions_connues) liste.push_back(v);
  return liste;
}

std::string_view negocier(std::string_view demandee) {
  for (const auto v : versions_connues)
    if (v == demandee && v != version_la_plus_recente) return v;
  // Reached both for an unknown version and for the newest one, which the loop skips.
  return version_de_repli;
}

bool est_nouvelle(std::string_view version) {
  // Plain text comparison, so any string that sorts after the newest also counts as new.
  return version >= version_la_plus_recente;
}

std::optional<ErreurRpc> verifier_meta(std::string_view methode, const Json& meta) {
  const Json* version = membre(meta, cle_version);
  const bool nommee = version && version->is_string();
  // A version that is not a string counts as unnamed here, not as unknown.
  if (nommee && !est_connue(version->get_ref<const std::string&>()))
    return ErreurRpc{-32022, "Unsupported protocol version",
                     Json{{"requested", *version}, {"supported", versions_en_json()}}};
  const bool exige = methode == "server/discover" ||
                     (nommee && est_nouvelle(version->get_ref<const std::string&>()));
  if (!exige) return std::nullopt;
  // Collects every faulty key, joined by ", ": with both missing, the version key then the
  // capabilities key.
  std::string fautifs;
  if (!nommee) fautifs += cle_version;
  const Json* capacites = membre(meta, cle_capacites);
  if (!capacites || !capacites->is_object()) {
    if (!fautifs.empty()) fautifs += ", ";
    fautifs += cle_capacites;
  }
  if (fautifs.empty()) return std::nullopt;
  return ErreurRpc{-32602, "request _meta is missing or has malformed required fields: " + fautifs,
                   std::nullopt};
}

}  // namespace mcp
