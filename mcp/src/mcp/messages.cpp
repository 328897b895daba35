/*
 * Turns one client line into a Message, and builds each answer line the relay sends back. Reading
 * streams through a LecteurJson: it keeps only the members the layer routes on, as unparsed text,
 * and checks every other member so that malformed JSON anywhere fails the whole line. Client and
 * tool descriptions from parsed Json are validated member by member, and one wrong type rejects
 * the whole record. Writing appends straight to a string through Objet, which opens and closes
 * braces by its own lifetime and places the commas. Every answer line starts from entete and ends
 * with "}\n".
 */
#include "messages.hpp"

#include "versions.hpp"

namespace mcp {

namespace {

// --- reading -------------------------------------------------------------

// A member absent or null leaves the field empty; any other type fails.
bool lire_texte_facultatif(const Json& valeur, std::optional<std::string>& champ) {
  // Absent members reach here as null through membre_ou_null, and in the array form a null fills
  // an unused slot, so both leave the field unset.
  if (valeur.is_null()) return true;
  if (!valeur.is_string()) return false;
  champ = valeur.get<std::string>();
  return true;
}

// An icon must be an object with a string src. mimeType and theme may be absent, null or strings,
// and sizes may be absent, null or an array holding only strings; other keys are not looked at.
bool est_icone(const Json& icone) {
  if (!icone.is_object()) return false;
  const auto src = icone.find("src");
  if (src == icone.end() || !src->is_string()) return false;
  for (const char* cle : {"mimeType", "theme"}) {
    const auto it = icone.find(cle);
    if (it != icone.end() && !it->is_null() && !it->is_string()) return false;
  }
  const auto tailles = icone.find("sizes");
  if (tailles != icone.end() && !tailles->is_null()) {
    if (!tailles->is_array()) return false;
    for (const auto& t : *tailles)
      if (!t.is_string()) return false;
  }
  return true;
}

bool lire_icones(const Json& valeur, std::optional<Json>& champ) {
  if (valeur.is_null()) return true;
  if (!valeur.is_array()) return false;
  for (const auto& icone : valeur)
    if (!est_icone(icone)) return false;
  // The list is kept whole as given once every element passes; a single bad icon rejects the
  // implementation or tool that holds it.
  champ = valeur;
  return true;
}

const Json& membre_ou_null(const Json& objet, const char* cle) {
  // A static null stands in for a missing key, so callers treat absent and null alike; the
  // returned reference stays valid for the program's life.
  static const Json nul;
  const auto it = objet.find(cle);
  return it == objet.end() ? nul : *it;
}

std::optional<Implementation> implementation_en_tableau(const Json& t) {
  // Positional form, exactly six slots: name, title, version, description, icons, websiteUrl. For
  // example ["c",null,"1.0",null,null,null] gives name c and version 1.0 with everything else
  // unset; five or seven elements fail.
  if (t.size() != 6 || !t[0].is_string() || !t[2].is_string()) return std::nullopt;
  Implementation id{t[0].get<std::string>(), {}, t[2].get<std::string>(), {}, {}, {}};
  if (!lire_texte_facultatif(t[1], id.title) || !lire_texte_facultatif(t[3], id.description) ||
      !lire_icones(t[4], id.icons) || !lire_texte_facultatif(t[5], id.websiteUrl))
    return std::nullopt;
  return id;
}

std::optional<Implementation> implementation_en_objet(const Json& o) {
  const Json& nom = membre_ou_null(o, "name");
  const Json& version = membre_ou_null(o, "version");
  if (!nom.is_string() || !version.is_string()) return std::nullopt;
  Implementation id{nom.get<std::string>(), {}, version.get<std::string>(), {}, {}, {}};
  if (!lire_texte_facultatif(membre_ou_null(o, "title"), id.title) ||
      !lire_texte_facultatif(membre_ou_null(o, "description"), id.description) ||
      !lire_icones(membre_ou_null(o, "icons"), id.icons) ||
      !lire_texte_facultatif(membre_ou_null(o, "websiteUrl"), id.websiteUrl))
    return std::nullopt;
  return id;
}

bool lire_drapeau(const Json& objet, const char* cle, std::optional<bool>& champ) {
  const auto it = objet.find(cle);
  if (it == objet.end()) return true;
  // Unlike lire_texte_facultatif, a present null fails here, since only a boolean passes.
  if (!it->is_boolean()) return false;
  champ = it->get<bool>();
  return true;
}

// In a tool object a present key must hold its own type: null is no string.
bool lire_texte(const Json& objet, const char* cle, std::optional<std::string>& champ) {
  const auto it = objet.find(cle);
  if (it == objet.end()) return true;
  if (!it->is_string()) return false;
  champ = it->get<std::string>();
  return true;
}

bool lire_objet(const Json& objet, const char* cle, std::optional<Json>& champ) {
  const auto it = objet.find(cle);
  if (it == objet.end()) return true;
  if (!it->is_object()) return false;
  champ = *it;
  return true;
}

std::optional<Annotations> lire_annotations(const Json& a) {
  // A non-object, or any one hint of the wrong type, voids the whole annotations object, and with
  // it the tool record in lire_fiche_outil.
  if (!a.is_object()) return std::nullopt;
  Annotations n;
  if (!lire_texte(a, "title", n.title) || !lire_drapeau(a, "readOnlyHint", n.readOnlyHint) ||
      !lire_drapeau(a, "destructiveHint", n.destructiveHint) ||
      !lire_drapeau(a, "idempotentHint", n.idempotentHint) ||
      !lire_drapeau(a, "openWorldHint", n.openWorldHint))
    return std::nullopt;
  return n;
}

// One member of params; false when its value cannot be read.
bool lire_parametre(LecteurJson& l, const std::string& cle, Message& m) {
  constexpr int ouverts = 2;  // the line's object and params
  // Five members are kept unparsed: _meta, protocolVersion and clientInfo as views the reader has
  // checked, name and arguments as JSON text. Any other key is only verified, so its value must
  // still be valid JSON.
  const auto vue = [&](std::optional<std::string_view>& champ) {
    champ = l.texte_verifie(ouverts);
    return champ.has_value();
  };
  const auto texte = [&](std::optional<TexteJson>& champ) {
    champ = l.texte_json(ouverts);
    return champ.has_value();
  };
  if (cle == "_meta") return vue(m.meta);
  if (cle == "protocolVersion") return vue(m.protocolVersion);
  if (cle == "clientInfo") return vue(m.clientInfo);
  if (cle == "name") return texte(m.name);
  if (cle == "arguments") return texte(m.arguments);
  return l.verifier(ouverts);
}

// The value of "params": its members are noted when it is an object.
bool lire_params(LecteurJson& l, Message& m) {
  // A later "params" replaces the earlier one whole.
  m.meta = m.protocolVersion = m.clientInfo = std::nullopt;
  m.name = m.arguments = std::nullopt;
  // For an object, each member goes through lire_parametre. Otherwise params is noted as null or
  // as some other value, and a non-null value is still verified one level deep, so broken JSON
  // there fails the line.
  if (l.prendre('{')) {
    m.params = Message::Params::Objet;
    return l.membres([&](const std::string& cle) { return lire_parametre(l, cle, m); });
  }
  m.params = l.nul() ? Message::Params::Nuls : Message::Params::Autres;
  return m.params == Message::Params::Nuls || l.verifier(1);
}

bool lire_membre(LecteurJson& l, const std::string& cle, Message& m) {
  constexpr int ouverts = 1;  // the line's object
  if (cle == "jsonrpc") {
    // The flag is set only when the string decodes to exactly 2.0; any other string still reads
    // successfully, with the flag false.
    const auto texte = l.texte_verifie(ouverts);
    m.jsonrpc_2_0 = texte && lire_chaine(*texte) == "2.0";
    return texte.has_value();
  }
  // A repeated id or method overwrites the earlier one, so the last occurrence wins.
  if (cle == "id") return (m.id = l.texte_json(ouverts)).has_value();
  if (cle == "method") return (m.method = l.texte_verifie(ouverts)).has_value();
  if (cle == "params") return lire_params(l, m);
  // Either key marks the line as a reply from the client; its value is only checked, never kept.
  if (cle == "result" || cle == "error") m.reponse = true;
  return l.verifier(ouverts);
}

// --- writing -------------------------------------------------------------
// Records go out in the order of their fields, through the relay's one JSON
// writer; a field without a value is left out.

class Objet {
 public:
  // The opening brace is written at construction and the closing one at destruction, so a nested
  // Objet must end before its parent does; the scopes below are laid out for that.
  explicit Objet(std::string& s) : s_(s) { s_ += '{'; }
  ~Objet() { s_ += '}'; }
  Objet(const Objet&) = delete;
  Objet& operator=(const Objet&) = delete;

  // Writes a comma before every key but the first, then returns the string so the caller appends
  // exactly one value right after the colon.
  std::string& cle(std::string_view nom) {
    if (!premier_) s_ += ',';
    premier_ = false;
    ecrire_chaine(s_, nom);
    s_ += ':';
    return s_;
  }
  void texte(std::string_view nom, std::string_view valeur) { ecrire_chaine(cle(nom), valeur); }
  void texte_facultatif(std::string_view nom, const std::optional<std::string>& valeur) {
    if (valeur) texte(nom, *valeur);
  }
  void valeur(std::string_view nom, const Json& v) { ecrire_compact(cle(nom), v); }
  void valeur(std::string_view nom, const std::optional<Json>& v) {
    if (v) valeur(nom, *v);
  }
  void valeur(std::string_view nom, const std::optional<TexteJson>& v) {
    if (v) ecrire_compact(cle(nom), *v);
  }
  void drapeau(std::string_view nom, std::optional<bool> v) {
    // An unset flag writes nothing, not even its key.
    if (v) cle(nom) += *v ? "true" : "false";
  }

 private:
  std::string& s_;
  bool premier_ = true;
};

void ecrire_implementation(std::string& s, const Implementation& id) {
  Objet o(s);
  o.texte("name", id.name);
  o.texte_facultatif("title", id.title);
  o.texte("version", id.version);
  o.texte_facultatif("description", id.description);
  o.valeur("icons", id.icons);
  o.texte_facultatif("websiteUrl", id.websiteUrl);
}

void ecrire_annotations(std::string& s, const Annotations& a) {
  Objet o(s);
  o.texte_facultatif("title", a.title);
  o.drapeau("readOnlyHint", a.readOnlyHint);
  o.drapeau("destructiveHint", a.destructiveHint);
  o.drapeau("idempotentHint", a.idempotentHint);
  o.drapeau("openWorldHint", a.openWorldHint);
}

void ecrire_fiche(std::string& s, const FicheOutil& f) {
  Objet o(s);
  o.texte("name", f.name);
  o.texte_facultatif("title", f.title);
  o.texte_facultatif("description", f.description);
  o.valeur("inputSchema", f.inputSchema);
  o.valeur("outputSchema", f.outputSchema);
  // Annotations are a nested object written right after their key, and closed before the fiche's
  // own brace.
  if (f.annotations) ecrire_annotations(o.cle("annotations"), *f.annotations);
  o.valeur("icons", f.icons);
  o.valeur("_meta", f.meta);
}

void ecrire_contenu(std::string& s, const Contenu& c) {
  Objet o(s);
  if (const auto* t = std::get_if<ContenuTexte>(&c)) {
    o.texte("type", "text");
    o.texte("text", t->text);
  } else {
    const auto& i = std::get<ContenuImage>(c);
    o.texte("type", "image");
    o.texte("data", i.data);
    o.texte("mimeType", i.mimeType);
  }
}

template <class T, class F>
void ecrire_liste(std::string& s, const std::vector<T>& liste, F ecrire) {
  s += '[';
  for (size_t i = 0; i < liste.size(); ++i) {
    if (i) s += ',';
    ecrire(s, liste[i]);
  }
  s += ']';
}

// Nothing the relay answers may be kept: each list asks the application again.
void ecrire_indications_de_cache(Objet& o) {
  o.cle("ttlMs") += '0';
  o.texte("cacheScope", "private");
}

void ecrire_liste_outils(std::string& s, const ListeOutils& l, bool nouvelle) {
  Objet o(s);
  // Only the newer form carries resultType and cache hints; the older form is just the tools
  // array.
  if (nouvelle) o.texte("resultType", "complete");
  ecrire_liste(o.cle("tools"), l.tools, ecrire_fiche);
  if (nouvelle) ecrire_indications_de_cache(o);
}

void ecrire_resultat_outil(std::string& s, const ResultatOutil& r, bool nouvelle) {
  Objet o(s);
  if (nouvelle) o.texte("resultType", "complete");
  ecrire_liste(o.cle("content"), r.content, ecrire_contenu);
  o.valeur("structuredContent", r.structuredContent);
  o.drapeau("isError", r.isError);
}

// The form of the newest version: a cacheable result whose server identity
// travels in its _meta, and no protocol version of its own.
void ecrire_decouverte(std::string& s, const InfosServeur& infos) {
  Objet o(s);
  o.texte("resultType", "complete");
  o.valeur("supportedVersions", versions_en_json());
  o.valeur("capabilities", infos.capabilities);
  o.texte_facultatif("instructions", infos.instructions);
  ecrire_indications_de_cache(o);
  // meta is declared after o, so it is destroyed first and its brace closes before o's. serverInfo
  // sits under cle_serveur inside _meta rather than at the top level.
  Objet meta(o.cle("_meta"));
  ecrire_implementation(meta.cle(cle_serveur), infos.serverInfo);
}

void ecrire_erreur(std::string& s, const ErreurRpc& erreur) {
  Objet o(s);
  o.cle("code") += std::to_string(erreur.code);
  o.texte("message", erreur.message);
  o.valeur("data", erreur.data);
}

// {"jsonrpc":"2.0","id":…, then the caller's member, then "}\n".
std::string entete(const TexteJson& id) {
  std::string s;
  s.reserve(256);  // most answers, at once
  // The object is left open: callers append their own member and then "}\n", so each answer is one
  // line ending in a newline.
  s += R"({"jsonrpc":"2.0","id":)";
  ecrire_compact(s, id);
  return s;
}

}  // namespace

std::optional<Message> lire_message(std::string_view ligne) {
  LecteurJson l(ligne);
  // The Message starts engaged and is reset when the line is not an object, when any member fails
  // to read, or when termine reports failure after the object.
  std::optional<Message> m(std::in_place);
  if (!l.prendre('{') ||
      !l.membres([&](const std::string& cle) { return lire_membre(l, cle, *m); }) || !l.termine())
    m.reset();
  return m;
}

const Json* membre(const Json& objet, std::string_view cle) {
  // Null when the value is not an object or lacks the key; otherwise the pointer refers into
  // objet.
  if (!objet.is_object()) return nullptr;
  const auto it = objet.find(cle);
  return it == objet.end() ? nullptr : &*it;
}

ErreurRpc parametres_invalides() {
  return ErreurRpc{-32602, "Invalid params", std::nullopt};
}

std::optional<Implementation> lire_implementation(const Json& valeur) {
  if (valeur.is_object()) return implementation_en_objet(valeur);
  if (valeur.is_array()) return implementation_en_tableau(valeur);
  return std::nullopt;
}

std::optional<FicheOutil> lire_fiche_outil(const Json& objet) {
  if (!objet.is_object()) return std::nullopt;
  const auto nom = objet.find("name");
  const auto schema = objet.find("inputSchema");
  // name must be a string and inputSchema an object. The optional members may be absent, but when
  // present they must hold their own type, and null fails.
  if (nom == objet.end() || !nom->is_string() || schema == objet.end() || !schema->is_object())
    return std::nullopt;
  FicheOutil f{nom->get<std::string>(), {}, {}, *schema, {}, {}, {}, {}};
  if (!lire_texte(objet, "title", f.title) || !lire_texte(objet, "description", f.description) ||
      !lire_objet(objet, "outputSchema", f.outputSchema) || !lire_objet(objet, "_meta", f.meta))
    return std::nullopt;
  if (const auto a = objet.find("annotations"); a != objet.end()) {
    f.annotations = lire_annotations(*a);
    if (!f.annotations) return std::nullopt;
  }
  // icons is the exception: lire_icones lets a present null through, leaving the field unset.
  if (const auto i = objet.find("icons"); i != objet.end() && !lire_icones(*i, f.icons))
    return std::nullopt;
  return f;
}

std::string ligne_retour(const TexteJson& id, const Retour& retour, bool nouvelle) {
  std::string s = entete(id);
  s += R"(,"result":)";
  // A plain Json result is written as given under every version. Only tool lists and tool results
  // change form with nouvelle, and discovery always takes the newest form.
  if (const auto* v = std::get_if<Json>(&retour))
    ecrire_compact(s, *v);
  else if (const auto* l = std::get_if<ListeOutils>(&retour))
    ecrire_liste_outils(s, *l, nouvelle);
  else if (const auto* r = std::get_if<ResultatOutil>(&retour))
    ecrire_resultat_outil(s, *r, nouvelle);
  else
    ecrire_decouverte(s, std::get<Decouverte>(retour).infos);
  s += "}\n";
  return s;
}

std::string ligne_erreur(const TexteJson& id, const ErreurRpc& erreur) {
  std::string s = entete(id);
  // The error key is appended before ecrire_erreur runs, so the error object follows it directly.
  ecrire_erreur(s += R"(,"error":)", erreur);
  s += "}\n";
  return s;
}

// Only the bare error object, with no header and no newline.
std::string erreur_en_json(const ErreurRpc& erreur) {
  std::string s;
  ecrire_erreur(s, erreur);
  return s;
}

std::string ligne_initialisation(const TexteJson& id, const InfosServeur& infos,
                                 std::string_view version) {
  std::string s = entete(id);
  {
    // The inner scope makes o close the result's brace before the outer "}\n" is appended. Unlike
    // discovery, this result names a protocol version and puts serverInfo at its top level.
    Objet o(s += R"(,"result":)");
    o.texte("protocolVersion", version);
    o.valeur("capabilities", infos.capabilities);
    ecrire_implementation(o.cle("serverInfo"), infos.serverInfo);
    o.texte_facultatif("instructions", infos.instructions);
  }
  s += "}\n";
  return s;
}

}  // namespace mcp
