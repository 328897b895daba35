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

TEST(ExtraireTexte, LeMemeTexteRouvertAChaquePage) {
  // With a mark of nothing the document is opened again before every page
  // but the first, as it is when the library holds too much of the pages
  // read: the same text.
  preparer_pdf();
  std::vector<std::string> pages;
  for (int i = 1; i <= 20; ++i) pages.push_back(page_d_index(i));
  const std::string doc = pdf_a_liens(pages, 100);
  const auto une_fois = extraire_texte(doc), a_chaque_page = extraire_texte(doc, 0);
  ASSERT_TRUE(une_fois);
  ASSERT_TRUE(a_chaque_page);
  EXPECT_EQ(a_chaque_page->texte, une_fois->texte);
  EXPECT_NE(une_fois->texte.find("Coffre 2099 . . . "), std::string::npos);
}
