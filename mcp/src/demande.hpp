// The request that opens every exchange with the desktop application.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json.hpp"

struct Appel {
  std::string outil;    // forwarded as received, never checked against the catalogue
  TexteJson arguments;  // always an object
};

struct Demande {
  std::uint32_t v = 1;
  std::string jeton;
  std::string relais;
  std::optional<std::string> client;
  std::optional<Appel> appel;

  // Nothing without a token: the caller then answers without the application.
  static std::optional<Demande> nouvelle(const std::optional<std::string>& jeton,
                                         std::optional<std::string> client,
                                         std::optional<Appel> appel);

  // The compact JSON line, newline included, fields in record order; "{}"
  // and the newline when a text is not UTF-8.
  std::string ligne() const;
};
