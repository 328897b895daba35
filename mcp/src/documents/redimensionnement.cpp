#include "redimensionnement.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double rayon = 3.0;
// Weights in fixed point: 255 × the sum of |weights| × 2^22 stays within 32 bits.
constexpr int precision = 22;

double sinc(double x) {
  if (x == 0.0) return 1.0;
  x *= std::numbers::pi;
  return std::sin(x) / x;
}

double lanczos(double x) {
  return std::abs(x) < rayon ? sinc(x) * sinc(x / rayon) : 0.0;
}

// For each output position along one axis: the first input sample and the
// fixed-point weights of the samples it covers. The weights are tabulated once
// for all rows; for an extreme ratio (a line of millions of pixels) the table
// would outgrow the image, and each position's weights are computed when asked.
class Noyau {
 public:
  struct Poids {
    uint32_t debut;
    uint32_t nombre;
    const int32_t* w;
  };

  Noyau(uint32_t entree, uint32_t sortie)
      : entree_(entree),
        echelle_(double(entree) / sortie),
        // Downscaling widens the filter so that every input sample is weighed.
        etalement_(std::max(echelle_, 1.0)),
        support_(rayon * etalement_),
        largeur_max_(static_cast<size_t>(std::ceil(support_)) * 2 + 1),
        reels_(largeur_max_) {
    constexpr size_t table_max = size_t{4} << 20;  // weights, 16 MiB
    if (sortie * largeur_max_ > table_max) {
      tampon_.resize(largeur_max_);
      return;
    }
    table_.resize(sortie * largeur_max_);
    positions_.resize(sortie);
    for (uint32_t i = 0; i < sortie; ++i)
      positions_[i] = calculer(i, table_.data() + i * largeur_max_);
  }

  Poids pour(uint32_t i) const {
    return positions_.empty() ? calculer(i, tampon_.data()) : positions_[i];
  }

 private:
  Poids calculer(uint32_t i, int32_t* p) const {
    const double centre = (i + 0.5) * echelle_;
    const auto min = static_cast<int64_t>(std::max(0.0, std::floor(centre - support_ + 0.5)));
    const auto max =
        static_cast<int64_t>(std::min<double>(entree_, std::floor(centre + support_ + 0.5)));
    const size_t compte = std::min<size_t>(static_cast<size_t>(max - min), largeur_max_);
    double total = 0;
    for (size_t k = 0; k < compte; ++k) {
      reels_[k] = lanczos((double(min + int64_t(k)) + 0.5 - centre) / etalement_);
      total += reels_[k];
    }
    for (size_t k = 0; k < compte; ++k)
      p[k] = static_cast<int32_t>(std::lround(reels_[k] / total * (1 << precision)));
    return {static_cast<uint32_t>(min), static_cast<uint32_t>(compte), p};
  }

  uint32_t entree_;
  double echelle_;
  double etalement_;
  double support_;
  size_t largeur_max_;
  std::vector<Poids> positions_;
  std::vector<int32_t> table_;
  mutable std::vector<int32_t> tampon_;
  mutable std::vector<double> reels_;
};

uint8_t borner(int32_t somme) {
  const int32_t v = somme >> precision;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

constexpr int32_t demi = 1 << (precision - 1);

// One output row of the vertical pass, over a span of samples short enough for
// its sums to stay in the first-level cache; the compiler turns the inner loop
// into vector code.
__attribute__((target_clones("avx2", "default"))) void tranche_verticale(
    const Image& e, const Noyau::Poids& p, size_t debut, size_t compte, uint8_t* __restrict d) {
  constexpr size_t largeur_tranche = 1024;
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
std::optional<Image> verticalement(const Image& e, uint32_t hauteur) {
  auto s = allouer_image(e.largeur, hauteur, e.canaux, SIZE_MAX);
  if (!s) return std::nullopt;
  const Noyau n(e.hauteur, hauteur);
  const size_t largeur = e.octets_par_ligne();
  constexpr size_t largeur_tranche = 1024;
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

std::optional<Image> horizontalement(const Image& e, uint32_t largeur) {
  auto s = allouer_image(largeur, e.hauteur, e.canaux, SIZE_MAX);
  if (!s) return std::nullopt;
  const Noyau n(e.largeur, largeur);
  for (uint32_t y = 0; y < e.hauteur; ++y) {
    switch (e.canaux) {
      case 1:
        ligne_horizontale<1>(e.ligne(y), s->ligne(y), largeur, n);
        break;
      case 2:
        ligne_horizontale<2>(e.ligne(y), s->ligne(y), largeur, n);
        break;
      case 3:
        ligne_horizontale<3>(e.ligne(y), s->ligne(y), largeur, n);
        break;
      default:
        ligne_horizontale<4>(e.ligne(y), s->ligne(y), largeur, n);
        break;
    }
  }
  return s;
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
  if (t.hauteur == image.hauteur) return horizontalement(image, t.largeur);
  auto v = verticalement(image, t.hauteur);
  if (!v || t.largeur == v->largeur) return v;
  return horizontalement(*v, t.largeur);
}
