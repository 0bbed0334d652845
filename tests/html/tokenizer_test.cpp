#include "html/tokenizer.h"

#include <gtest/gtest.h>

namespace lumarind::html {
namespace {

TEST(HtmlTokenizer, Placeholder) { EXPECT_EQ(tokenize("").size(), 1u); }

}  // namespace
}  // namespace lumarind::html
