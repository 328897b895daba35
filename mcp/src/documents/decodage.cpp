/*
 * Chooses an image decoder from the signature at the start of the bytes and passes the pixel limit
 * on to it. The file's name plays no part. preparer_decodeurs is the only setup step and runs
 * before confinement.
 */
#include "decodage.hpp"

#include <algorithm>
#include <string_view>

#include "decodeurs.hpp"

namespace {

bool commence_par(std::span<const uint8_t> octets, size_t position, std::string_view signature) {
  // The length test comes first, so a short input is never read past its end.
  return octets.size() >= position + signature.size() &&
         std::equal(signature.begin(), signature.end(), octets.begin() + position,
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

}  // namespace

std::optional<Format> reconnaitre_format(std::span<const uint8_t> o) {
  using namespace std::string_view_literals;
  if (commence_par(o, 0, "\x89PNG\r\n\x1A\n"sv)) return Format::Png;
  if (commence_par(o, 0, "\xFF\xD8\xFF"sv)) return Format::Jpeg;
  if (commence_par(o, 0, "GIF87a"sv) || commence_par(o, 0, "GIF89a"sv)) return Format::Gif;
  // Bytes 4 to 7 hold the RIFF size, so the form tag is checked at offset 8.
  if (commence_par(o, 0, "RIFF"sv) && commence_par(o, 8, "WEBP"sv)) return Format::Webp;
  if (commence_par(o, 0, "II\x2A\x00"sv) || commence_par(o, 0, "MM\x00\x2A"sv)) return Format::Tiff;
  if (commence_par(o, 0, "BM"sv)) return Format::Bmp;
  return std::nullopt;
}

std::optional<Image> decoder_image(std::span<const uint8_t> octets, size_t limite) {
  const auto format = reconnaitre_format(octets);
  if (!format) return std::nullopt;
  switch (*format) {
    case Format::Png:
      return decoder_png(octets, limite);
    case Format::Jpeg:
      return decoder_jpeg(octets, limite);
    case Format::Gif:
      return decoder_gif(octets, limite);
    case Format::Webp:
      return decoder_webp(octets, limite);
    case Format::Tiff:
      return decoder_tiff(octets, limite);
    case Format::Bmp:
      return decoder_bmp(octets, limite);
  }
  // Reached only by a value outside the enumerators.
  return std::nullopt;
}

void preparer_decodeurs() {
  preparer_tiff();
}
