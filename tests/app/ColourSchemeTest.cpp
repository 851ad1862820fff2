/*
 * A table of cases checks the four colours that ColourScheme::forIndex returns for a scheme index
 * and the atStartUp flag.
 */
#include <gtest/gtest.h>
#include "app/ColourScheme.h"

struct SchemeCase { int index; bool atStartUp; juce::uint32 background, tab, text, grid; };

class ColourSchemeTable : public ::testing::TestWithParam<SchemeCase> {};

TEST_P (ColourSchemeTable, GivesTheSchemesColours)
{
    auto c = GetParam();
    auto scheme = ColourScheme::forIndex (c.index, c.atStartUp);
    EXPECT_EQ (scheme.background.getARGB(), c.background);
    EXPECT_EQ (scheme.tab.getARGB(), c.tab);
    EXPECT_EQ (scheme.text.getARGB(), c.text);
    EXPECT_EQ (scheme.grid.getARGB(), c.grid);
}

// Indices 0 and 9, outside 1 to 4, give scheme 1's colours. Only scheme 4 differs by atStartUp, in
// its text and grid colours.
INSTANTIATE_TEST_SUITE_P (Table, ColourSchemeTable, ::testing::Values (
    SchemeCase { 1, true,  0xff32435f, 0xffcc8a4d, 0xffbdbdbf, 0xff5580a0 },
    SchemeCase { 2, true,  0xff000000, 0xffcc8a4d, 0xffbdbdbf, 0xff5580a0 },
    SchemeCase { 3, false, 0xff555555, 0xffcc8a4d, 0xffbdbdbf, 0xff5580a0 },
    SchemeCase { 4, true,  0xffffffff, 0xffffffff, 0xff000000, 0xff000000 },
    SchemeCase { 4, false, 0xffffffff, 0xffffffff, 0xff555555, 0xff555555 },
    SchemeCase { 0, false, 0xff32435f, 0xffcc8a4d, 0xffbdbdbf, 0xff5580a0 },
    SchemeCase { 9, true,  0xff32435f, 0xffcc8a4d, 0xffbdbdbf, 0xff5580a0 }));
