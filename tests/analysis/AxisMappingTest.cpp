#include "AxisMapping.h"
#include <gtest/gtest.h>
TEST (AxisMapping, Placeholder) { EXPECT_EQ (analysis::AxisMapping().toAxis (0.5), 0.5); }
