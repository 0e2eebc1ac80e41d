// Tests of the board's guard that shows an exception from an event handler.

#include "board/BoardApplication.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tovrik::test {
namespace {

TEST(DeliverGuardedTest, EscapingException_IsShownAndDeliveryGoesOn) {
    QStringList shown;
    const auto show = [&shown](const QString& message) { shown << message; };
    EXPECT_FALSE(DeliverGuarded([]() -> bool { throw std::runtime_error("disk gone"); }, show));
    EXPECT_TRUE(DeliverGuarded([] { return true; }, show));
    EXPECT_EQ(shown, QStringList{"disk gone"});
}

} // namespace
} // namespace tovrik::test
