#include "armour.h"

#include <gtest/gtest.h>

namespace vorn::armour {
namespace {

// The worked examples of the pair code.
TEST(PairCode, WorkedExamples) {
    EXPECT_EQ(DecodePair('q', '#'), 13);
    EXPECT_EQ(DecodePair('S', 'p'), 233);
    EXPECT_EQ(EncodePair(72, 0).value, 'H');
}

}  // namespace
}  // namespace vorn::armour
