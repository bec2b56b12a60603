/*
 * Checks that Result keeps values and errors apart, also when both have the same type, when the
 * value can only be moved and when there is no value.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/result.hpp"

using platform::err;
using platform::Result;

namespace {
Result<int, std::string> parse_digit(char c) {
    if (c < '0' || c > '9') return err(std::string("not a digit: ") + c);
    return c - '0';
}
}  // namespace

TEST(Result, HoldsValueOrError) {
    auto good = parse_digit('7');
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 7);
    auto bad = parse_digit('x');
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "not a digit: x");
    EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, SameValueAndErrorTypeStayDistinct) {
    Result<std::string, std::string> value = std::string("v");
    // Without err() the same string would select the value constructor and ok() would be true.
    Result<std::string, std::string> error = err(std::string("e"));
    EXPECT_TRUE(value.ok());
    EXPECT_FALSE(error.ok());
    EXPECT_EQ(error.error(), "e");
}

TEST(Result, MovesOutOnlyValues) {
    Result<std::unique_ptr<int>, int> r = std::make_unique<int>(5);
    // std::move picks the overload returning T&&; the lvalue one would require copying the
    // unique_ptr.
    std::unique_ptr<int> p = std::move(r).value();
    EXPECT_EQ(*p, 5);
    Result<void, int> done;
    EXPECT_TRUE(done.ok());
    Result<void, int> failed = err(3);
    EXPECT_EQ(failed.error(), 3);
}
