// The twelve tools of the relay as data, and their rendering as MCP tool objects.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// The right a token needs for a tool.
enum class Droit : std::uint8_t { Lecture = 0, Ecriture = 1, Partage = 2, ToutJeton = 3 };

std::string_view texte_du_droit(Droit droit);

// One catalogue entry. It owns its two JSON values; the texts are constants.
struct Outil {
  nlohmann::json schema;
  nlohmann::json exemple_arguments;
  std::string_view nom;
  std::string_view titre;
  std::string_view description;
  std::string_view exemple_resultat;
  std::span<const std::string_view> erreurs;
  Droit droit;
  bool readOnlyHint;
  bool destructiveHint;
  bool idempotentHint;
  bool openWorldHint;
};

// The twelve tools in catalogue order, built afresh at each call.
std::vector<Outil> outils();

// {"type":"object","properties":…,"required":[…] when not empty,"additionalProperties":false}
nlohmann::json schema_objet(nlohmann::json properties, std::span<const std::string_view> required);

// {"type":"string","maxLength":4096,"description":…}
nlohmann::json schema_texte(std::string_view description);

// The MCP tool object of one entry, with the Linux wording.
nlohmann::json outil_en_json(const Outil& outil);

// Rewrites the Mac wording of a French text for a Linux desktop.
std::string pour_linux(std::string_view texte);
