#include <gtest/gtest.h>

#include "catalogue.hpp"

TEST(Catalogue, DouzeOutils) { EXPECT_EQ(outils().size(), 12u); }
