// The records of our MCP layer, as it reads them from its peers and writes them
// on the wire. Nothing here knows which server is plugged into the layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json.hpp"

namespace mcp {

// The member `cle` of `objet`; none when `objet` is no object or lacks it.
const Json* membre(const Json& objet, std::string_view cle);

// A client's line, read strictly in one pass, with the nesting bound of every
// line the relay reads: what the layer routes on, views into the line or
// values held as their checked text. Every other member is checked as a held
// value would be, and dropped; a key given twice keeps its later value.
struct Message {
  bool jsonrpc_2_0 = false;  // "jsonrpc" holds the text "2.0"
  std::optional<TexteJson> id;
  std::optional<std::string_view> method;  // the value's text, as it stands in the line
  enum class Params { Absents, Nuls, Objet, Autres } params = Params::Absents;
  bool reponse = false;  // "result" or "error" is there
  // Members of params, when it is an object.
  std::optional<std::string_view> meta, protocolVersion, clientInfo;
  std::optional<TexteJson> name, arguments;
};

// Nothing when the line is no JSON object.
std::optional<Message> lire_message(std::string_view ligne);

// The identity that a client or a server declares ("clientInfo", "serverInfo").
struct Implementation {
  std::string name;
  std::optional<std::string> title;
  std::string version;
  std::optional<std::string> description;
  std::optional<Json> icons;  // an array of icon objects
  std::optional<std::string> websiteUrl;
};

// An object (or the six-element array form) with the types of the standard;
// nothing for any other value.
std::optional<Implementation> lire_implementation(const Json& valeur);

struct Annotations {
  std::optional<std::string> title;
  std::optional<bool> readOnlyHint;
  std::optional<bool> destructiveHint;
  std::optional<bool> idempotentHint;
  std::optional<bool> openWorldHint;
};

// One tool of a "tools/list" answer.
struct FicheOutil {
  std::string name;
  std::optional<std::string> title;
  std::optional<std::string> description;
  Json inputSchema;  // an object
  std::optional<Json> outputSchema;
  std::optional<Annotations> annotations;
  std::optional<Json> icons;
  std::optional<Json> meta;  // "_meta"
};

// Reads a tool object; nothing when "name" or "inputSchema" is missing or a
// known key holds a value of the wrong type. Unknown keys are ignored.
std::optional<FicheOutil> lire_fiche_outil(const Json& objet);

struct ContenuTexte {
  std::string text;
};
struct ContenuImage {
  std::string data;  // base64, written as held
  std::string mimeType;
};
using Contenu = std::variant<ContenuTexte, ContenuImage>;

// The result of "tools/call".
struct ResultatOutil {
  std::vector<Contenu> content;
  std::optional<TexteJson> structuredContent;
  bool isError = false;
};

// What the server declares at "initialize" and "server/discover".
struct InfosServeur {
  std::string protocolVersion;
  Json capabilities;  // an object
  Implementation serverInfo;
  std::optional<std::string> instructions;
};

struct ErreurRpc {
  int code;
  std::string message;
  std::optional<Json> data;
};

// -32602, for parameters of the wrong shape.
ErreurRpc parametres_invalides();

struct ListeOutils {
  std::vector<FicheOutil> tools;
};
struct Decouverte {
  InfosServeur infos;
};

// A successful answer: a plain value, or one of the records the layer writes
// in its own key order.
using Retour = std::variant<Json, ListeOutils, ResultatOutil, Decouverte>;
using Issue = std::variant<Retour, ErreurRpc>;

// The answer lines, newline included. `nouvelle` adds the members that the
// newer protocol version expects on tool results.
std::string ligne_retour(const TexteJson& id, const Retour& retour, bool nouvelle);
std::string ligne_erreur(const TexteJson& id, const ErreurRpc& erreur);
// The error object alone, as "error" holds it on the wire.
std::string erreur_en_json(const ErreurRpc& erreur);
std::string ligne_initialisation(const TexteJson& id, const InfosServeur& infos,
                                 std::string_view version);

}  // namespace mcp
