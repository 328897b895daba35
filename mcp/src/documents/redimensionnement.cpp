#include "redimensionnement.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <vector>

namespace {

constexpr double rayon = 3.0;
// Weights in fixed point: 255 × the sum of |weights| × 2^22 stays within 32 bits.
constexpr int precision = 22;

// A reduction of more than twice this many input samples per output sample
// first averages boxes of whole samples, leaving between this many and twice
// as many for the filter: its lobes are then drawn from at least 8 samples
// each, and a box of at most 1/48 of its span takes 0.6% of contrast from the
// output's finest detail (white noise reduced 19 times comes out within 2
// levels of the filter alone, 51 dB). The cost of a reduction then follows the
// input's size once and the output's, not their product: a line of millions of
// pixels no longer sums a million weights per output pixel.
constexpr double pas_du_filtre = 8.0;

double sinc(double x) {
  if (x == 0.0) return 1.0;
  x *= std::numbers::pi;
  return std::sin(x) / x;
}

double lanczos(double x) {
  return std::abs(x) < rayon ? sinc(x) * sinc(x / rayon) : 0.0;
}

// The side of the boxes averaged before filtering, 1 for none; 255 × the
// side stays within 32 bits.
uint32_t cote_de_boite(uint32_t entree, uint32_t sortie) {
  const double echelle = double(entree) / sortie;
  if (echelle < 2 * pas_du_filtre) return 1;
  return static_cast<uint32_t>(std::min(std::floor(echelle / pas_du_filtre), double(1 << 24)));
}

// For each output position along one axis: the first input sample and the
// fixed-point weights of the samples it covers, tabulated once for all rows.
// `echelle` is the input samples per output sample, which boxes averaged
// beforehand leave apart from the ratio of the counts.
class Noyau {
 public:
  struct Poids {
    uint32_t debut;
    uint32_t nombre;
    const int32_t* w;
  };

  Noyau(uint32_t entree, uint32_t sortie, double echelle)
      : entree_(entree),
        echelle_(echelle),
        // Downscaling widens the filter so that every input sample is weighed.
        etalement_(std::max(echelle_, 1.0)),
        support_(rayon * etalement_),
        largeur_max_(static_cast<size_t>(std::ceil(support_)) * 2 + 1),
        positions_(sortie),
        table_(sortie * largeur_max_) {
    std::vector<double> reels(largeur_max_);  // one output's weights before rounding
    for (uint32_t i = 0; i < sortie; ++i)
      positions_[i] = calculer(i, reels.data(), table_.data() + i * largeur_max_);
  }

  Poids pour(uint32_t i) const { return positions_[i]; }

 private:
  Poids calculer(uint32_t i, double* reels, int32_t* p) const {
    const double centre = (i + 0.5) * echelle_;
    const auto min = static_cast<int64_t>(std::max(0.0, std::floor(centre - support_ + 0.5)));
    const auto max =
        static_cast<int64_t>(std::min<double>(entree_, std::floor(centre + support_ + 0.5)));
    const size_t compte = std::min<size_t>(static_cast<size_t>(max - min), largeur_max_);
    double total = 0;
    for (size_t k = 0; k < compte; ++k) {
      reels[k] = lanczos((double(min + int64_t(k)) + 0.5 - centre) / etalement_);
      total += reels[k];
    }
    for (size_t k = 0; k < compte; ++k)
      p[k] = static_cast<int32_t>(std::lround(reels[k] / total * (1 << precision)));
    return {static_cast<uint32_t>(min), static_cast<uint32_t>(compte), p};
  }

  uint32_t entree_;
  double echelle_;
  double etalement_;
  double support_;
  size_t largeur_max_;
  std::vector<Poids> positions_;
  std::vector<int32_t> table_;
};

uint8_t borner(int32_t somme) {
  const int32_t v = somme >> precision;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

constexpr int32_t demi = 1 << (precision - 1);

// Spans of a row short enough for their sums to stay in the first-level cache.
constexpr size_t largeur_tranche = 1024;

// One output row of the vertical pass, over a span of samples short enough for
// its sums to stay in the first-level cache; the compiler turns the inner loop
// into vector code.
__attribute__((target_clones("avx2", "default"))) void tranche_verticale(
    const Image& e, const Noyau::Poids& p, size_t debut, size_t compte, uint8_t* __restrict d) {
  int32_t somme[largeur_tranche];
  std::fill(somme, somme + compte, demi);
  for (uint32_t k = 0; k < p.nombre; ++k) {
    const uint8_t* __restrict ligne = e.ligne(p.debut + k) + debut;
    const int32_t w = p.w[k];
    for (size_t x = 0; x < compte; ++x) somme[x] += ligne[x] * w;
  }
  for (size_t x = 0; x < compte; ++x) d[x] = borner(somme[x]);
}

// Along the columns: each output row is a weighed sum of whole input rows.
std::optional<Image> filtrer_verticalement(const Image& e, uint32_t hauteur, double echelle) {
  auto s = allouer_image(e.largeur, hauteur, e.canaux, SIZE_MAX);
  if (!s) return std::nullopt;
  const Noyau n(e.hauteur, hauteur, echelle);
  const size_t largeur = e.octets_par_ligne();
  for (uint32_t y = 0; y < hauteur; ++y) {
    const Noyau::Poids p = n.pour(y);
    for (size_t x = 0; x < largeur; x += largeur_tranche)
      tranche_verticale(e, p, x, std::min(largeur_tranche, largeur - x), s->ligne(y) + x);
  }
  return s;
}

template <unsigned C>
void ligne_horizontale(const uint8_t* e, uint8_t* d, uint32_t largeur, const Noyau& n) {
  for (uint32_t x = 0; x < largeur; ++x) {
    int32_t somme[C];
    std::fill(somme, somme + C, demi);
    const Noyau::Poids poids = n.pour(x);
    const uint8_t* p = e + size_t{poids.debut} * C;
    for (uint32_t k = 0; k < poids.nombre; ++k, p += C)
      for (unsigned c = 0; c < C; ++c) somme[c] += p[c] * poids.w[k];
    for (unsigned c = 0; c < C; ++c) d[size_t{x} * C + c] = borner(somme[c]);
  }
}

// Calls `f` with the image's samples per pixel as a compile-time constant.
template <typename F>
void selon_canaux(unsigned canaux, F&& f) {
  switch (canaux) {
    case 1:
      return f(std::integral_constant<unsigned, 1>{});
    case 2:
      return f(std::integral_constant<unsigned, 2>{});
    case 3:
      return f(std::integral_constant<unsigned, 3>{});
    default:
      return f(std::integral_constant<unsigned, 4>{});
  }
}

std::optional<Image> filtrer_horizontalement(const Image& e, uint32_t largeur, double echelle) {
  auto s = allouer_image(largeur, e.hauteur, e.canaux, SIZE_MAX);
  if (!s) return std::nullopt;
  const Noyau n(e.largeur, largeur, echelle);
  selon_canaux(e.canaux, [&](auto c) {
    for (uint32_t y = 0; y < e.hauteur; ++y)
      ligne_horizontale<c>(e.ligne(y), s->ligne(y), largeur, n);
  });
  return s;
}

uint8_t moyenne(uint32_t somme, uint32_t nombre) {
  return static_cast<uint8_t>((somme + nombre / 2) / nombre);
}

// Each run of `cote` rows (the last one may be shorter) averaged into one.
std::optional<Image> boites_verticales(const Image& e, uint32_t cote) {
  const auto hauteur = static_cast<uint32_t>((uint64_t{e.hauteur} + cote - 1) / cote);
  auto s = allouer_image(e.largeur, hauteur, e.canaux, SIZE_MAX);
  if (!s) return std::nullopt;
  const size_t largeur = e.octets_par_ligne();
  uint32_t somme[largeur_tranche];
  for (uint32_t y = 0; y < hauteur; ++y) {
    const uint32_t debut = y * cote, nombre = std::min(cote, e.hauteur - debut);
    for (size_t x = 0; x < largeur; x += largeur_tranche) {
      const size_t compte = std::min(largeur_tranche, largeur - x);
      std::fill(somme, somme + compte, 0u);
      for (uint32_t k = 0; k < nombre; ++k) {
        const uint8_t* ligne = e.ligne(debut + k) + x;
        for (size_t i = 0; i < compte; ++i) somme[i] += ligne[i];
      }
      for (size_t i = 0; i < compte; ++i) s->ligne(y)[x + i] = moyenne(somme[i], nombre);
    }
  }
  return s;
}

template <unsigned C>
void ligne_en_boites(const uint8_t* e, uint8_t* d, uint32_t largeur_e, uint32_t cote) {
  for (uint32_t debut = 0; debut < largeur_e; debut += cote, d += C) {
    const uint32_t nombre = std::min(cote, largeur_e - debut);
    uint32_t somme[C] = {};
    const uint8_t* p = e + size_t{debut} * C;
    for (uint32_t k = 0; k < nombre; ++k, p += C)
      for (unsigned c = 0; c < C; ++c) somme[c] += p[c];
    for (unsigned c = 0; c < C; ++c) d[c] = moyenne(somme[c], nombre);
  }
}

std::optional<Image> boites_horizontales(const Image& e, uint32_t cote) {
  const auto largeur = static_cast<uint32_t>((uint64_t{e.largeur} + cote - 1) / cote);
  auto s = allouer_image(largeur, e.hauteur, e.canaux, SIZE_MAX);
  if (!s) return std::nullopt;
  selon_canaux(e.canaux, [&](auto c) {
    for (uint32_t y = 0; y < e.hauteur; ++y)
      ligne_en_boites<c>(e.ligne(y), s->ligne(y), e.largeur, cote);
  });
  return s;
}

using Passe = std::optional<Image> (*)(const Image&, uint32_t, double);
using Boites = std::optional<Image> (*)(const Image&, uint32_t);

// One axis from `entree` samples to `sortie`: boxes first when the ratio is
// extreme, then the filter at what remains of it.
std::optional<Image> reduire_axe(const Image& e, uint32_t entree, uint32_t sortie, Boites boites,
                                 Passe filtrer) {
  const double echelle = double(entree) / sortie;
  const uint32_t cote = cote_de_boite(entree, sortie);
  if (cote == 1) return filtrer(e, sortie, echelle);
  const auto moyennee = boites(e, cote);
  if (!moyennee) return std::nullopt;
  return filtrer(*moyennee, sortie, echelle / cote);
}

std::optional<Image> verticalement(const Image& e, uint32_t hauteur) {
  return reduire_axe(e, e.hauteur, hauteur, boites_verticales, filtrer_verticalement);
}

std::optional<Image> horizontalement(const Image& e, uint32_t largeur) {
  return reduire_axe(e, e.largeur, largeur, boites_horizontales, filtrer_horizontalement);
}

uint32_t cote_reduit(uint32_t cote, double ratio) {
  // std::round takes halves away from zero.
  return static_cast<uint32_t>(std::max(1.0, std::round(cote * ratio)));
}

}  // namespace

Taille taille_reduite(Taille t) {
  if (t.largeur <= cote_maximal && t.hauteur <= cote_maximal) return t;
  const double ratio = std::min(double(cote_maximal) / t.largeur, double(cote_maximal) / t.hauteur);
  return {cote_reduit(t.largeur, ratio), cote_reduit(t.hauteur, ratio)};
}

std::optional<Image> redimensionner(const Image& image, Taille t) {
  // Rows first: the costly pass then runs as vector code over the wide input,
  // and the per-pixel pass only over the rows that remain. A pass at the same
  // size weighs each sample by exactly one.
  auto r = t.hauteur == image.hauteur ? horizontalement(image, t.largeur)
                                      : verticalement(image, t.hauteur);
  if (r && t.largeur != r->largeur) r = horizontalement(*r, t.largeur);
  if (r) r->orientation = image.orientation;
  return r;
}
