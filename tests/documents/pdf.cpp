// Text extraction in the test process itself, unconfined, where the leak
// checker can see it.
#include <gtest/gtest.h>

#include <algorithm>

#include "pdf_texte.hpp"
#include "soutien.hpp"

TEST(ExtraireTexte, PagesSepareesParUnSautDePage) {
  preparer_pdf();
  const auto extrait = extraire_texte(pdf({afficher("Bonjour"), afficher("d\351j\340 vu \200")}));
  ASSERT_TRUE(extrait);
  EXPECT_FALSE(extrait->cartes_manquantes);
  const std::string* texte = &extrait->texte;
  // The layout is the library's: we only ask for the pages in order, each ended.
  const size_t premiere = texte->find("Bonjour\n"), saut = texte->find('\f'),
               seconde = texte->find("déjà vu €\n");
  EXPECT_LT(premiere, saut);
  EXPECT_LT(saut, seconde);
  EXPECT_EQ(texte->back(), '\f');
  EXPECT_EQ(std::count(texte->begin(), texte->end(), '\f'), 2);
}

TEST(ExtraireTexte, RefuseCeQuiNEstPasUnPdf) {
  for (const std::string entree : {"", "bonjour", "%PDF-1.7\n%%EOF\n"})
    EXPECT_FALSE(extraire_texte(entree)) << entree;
}
