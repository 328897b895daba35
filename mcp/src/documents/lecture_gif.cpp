// GIF through giflib: the first frame, laid on its logical screen.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "decodeurs.hpp"

namespace {

struct Source {
  std::span<const uint8_t> octets;
  size_t position = 0;
};

int lire(GifFileType* gif, GifByteType* destination, int n) {
  auto* source = static_cast<Source*>(gif->UserData);
  const size_t reste = source->octets.size() - source->position;
  const size_t k = static_cast<size_t>(n) < reste ? static_cast<size_t>(n) : reste;
  std::memcpy(destination, source->octets.data() + source->position, k);
  source->position += k;
  return static_cast<int>(k);
}

struct Fermeture {
  void operator()(GifFileType* gif) const {
    int erreur;
    DGifCloseFile(gif, &erreur);
  }
};
using Gif = std::unique_ptr<GifFileType, Fermeture>;

// Moves to the first image descriptor, noting the transparent index of the
// graphic control extension that precedes it.
bool aller_a_la_premiere_image(GifFileType* gif, int* transparent) {
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) != GIF_ERROR;
    if (type != EXTENSION_RECORD_TYPE) return false;
    int code;
    GifByteType* bloc;
    if (DGifGetExtension(gif, &code, &bloc) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && bloc != nullptr) {
      GraphicsControlBlock gcb;
      if (DGifExtensionToGCB(bloc[0], bloc + 1, &gcb) == GIF_OK)
        *transparent = gcb.TransparentColor;
    }
    while (bloc != nullptr)
      if (DGifGetExtensionNext(gif, &bloc) == GIF_ERROR) return false;
  }
}

// The order in which an interlaced image stores its rows.
std::vector<int> ordre_des_lignes(int hauteur, bool entrelace) {
  std::vector<int> ordre;
  ordre.reserve(static_cast<size_t>(hauteur));
  if (!entrelace) {
    for (int y = 0; y < hauteur; ++y) ordre.push_back(y);
    return ordre;
  }
  constexpr int debut[] = {0, 4, 2, 1}, pas[] = {8, 8, 4, 2};
  for (int passe = 0; passe < 4; ++passe)
    for (int y = debut[passe]; y < hauteur; y += pas[passe]) ordre.push_back(y);
  return ordre;
}

}  // namespace

std::optional<Image> decoder_gif(std::span<const uint8_t> octets, size_t limite) {
  Source source{octets, 0};
  int erreur = 0;
  Gif gif(DGifOpen(&source, lire, &erreur));
  if (!gif) return std::nullopt;
  int transparent = NO_TRANSPARENT_COLOR;
  if (!aller_a_la_premiere_image(gif.get(), &transparent)) return std::nullopt;
  const GifImageDesc& cadre = gif->Image;
  const ColorMapObject* palette = cadre.ColorMap ? cadre.ColorMap : gif->SColorMap;
  if (palette == nullptr || cadre.Width <= 0 || cadre.Height <= 0) return std::nullopt;

  const int largeur = gif->SWidth, hauteur = gif->SHeight;
  const bool couvre =
      cadre.Left == 0 && cadre.Top == 0 && cadre.Width >= largeur && cadre.Height >= hauteur;
  const unsigned canaux = couvre && transparent == NO_TRANSPARENT_COLOR ? 3 : 4;
  if (largeur <= 0 || hauteur <= 0) return std::nullopt;
  auto image =
      allouer_image(static_cast<uint64_t>(largeur), static_cast<uint64_t>(hauteur), canaux, limite);
  if (!image) return std::nullopt;
  // Premultiplied transparent black wherever the frame leaves the screen empty.
  std::memset(image->pixels.get(), 0, image->octets_par_ligne() * image->hauteur);

  // Only the rows that land on the screen are decoded, up to the last of them
  // in the order the frame stores its rows: a frame may be far larger than its
  // screen, and what lies beyond it is never shown.
  const std::vector<int> ordre = ordre_des_lignes(cadre.Height, cadre.Interlace);
  size_t a_lire = 0;
  if (cadre.Left < largeur)
    for (size_t i = 0; i < ordre.size(); ++i)
      if (cadre.Top + ordre[i] < hauteur) a_lire = i + 1;
  std::vector<GifPixelType> ligne(static_cast<size_t>(cadre.Width));
  for (size_t i = 0; i < a_lire; ++i) {
    if (DGifGetLine(gif.get(), ligne.data(), cadre.Width) == GIF_ERROR) return std::nullopt;
    const int ye = cadre.Top + ordre[i];
    if (ye >= hauteur) continue;
    uint8_t* d = image->ligne(static_cast<size_t>(ye));
    const int fin = std::min(cadre.Width, largeur - cadre.Left);
    for (int x = 0; x < fin; ++x) {
      const int indice = ligne[static_cast<size_t>(x)];
      if (indice == transparent) continue;
      uint8_t* p = d + static_cast<size_t>(cadre.Left + x) * canaux;
      if (indice < palette->ColorCount) {
        const GifColorType& c = palette->Colors[indice];
        p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue;
      }
      if (canaux == 4) p[3] = 255;
    }
  }
  return image;
}
