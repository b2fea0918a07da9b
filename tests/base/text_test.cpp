// Case-insensitive comparison of protocol words.
#include "base/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, EqualIgnoringCase) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Off", "off", true},
      {"WHITE", "white", true},
      {"Both", "Both", true},
      {"", "", true},
      {"Off", "Of", false},
      {"Black", "Blank", false},
      {"var", "", false},
      {"\xC9t\xE9", "\xC9T\xE9", true},  // bytes beyond ASCII compare as they are
      {"\xC9", "\xE9", false},
  };
  for (const auto& c : cases) {
    // Both argument orders are tried because a comparison that stops at the end of its first text
    // would call "Of" equal to "Off" but still pass with the two swapped. The empty text has the
    // same trap.
    EXPECT_EQ(equal_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(equal_ignoring_case(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

}  // namespace
