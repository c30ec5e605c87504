/*
 * Checks that a scope guard's action runs once when its scope ends, normally or by an exception,
 * unless dismissed, and that a scoped value puts back what the variable held before.
 */
#include "platform/core/ScopeGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(ScopeGuard, TheActionRunsOnceWhenTheScopeEndsAlsoByAnErrorUnlessDismissed)
{
    std::vector<std::string> ran;
    {
        auto first = pond::onScopeExit([&] { ran.push_back("first"); });
        // Locals are destroyed in reverse order of declaration, so this later guard acts first.
        auto second = pond::onScopeExit([&] { ran.push_back("second"); });
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"second", "first"}));
    ran.clear();
    EXPECT_THROW(
        {
            auto ended = pond::onScopeExit([&] { ran.push_back("ended"); });
            throw std::runtime_error("stopped");
        },
        std::runtime_error);
    EXPECT_EQ(ran, (std::vector<std::string>{"ended"}));
    ran.clear();
    {
        auto dismissed = pond::onScopeExit([&] { ran.push_back("dismissed"); });
        dismissed.dismiss();
    }
    EXPECT_TRUE(ran.empty());
}

// A flag set by an outer scope stays set after an inner scope that set it too, whichever way the
// inner one ends.
TEST(ScopedValue, GivesBackTheValueTheVariableHadNotADefault)
{
    bool flag = false;
    {
        pond::ScopedValue outer(flag, true);
        {
            // The flag is already true here, so a restore to a fixed false would fail the check
            // after this block.
            pond::ScopedValue inner(flag, true);
            EXPECT_TRUE(flag);
        }
        EXPECT_TRUE(flag);
        try {
            // Unwinding destroys this object before the handler is entered, so the flag goes from
            // false back to true by the check below.
            pond::ScopedValue inner(flag, false);
            EXPECT_FALSE(flag);
            throw std::runtime_error("stopped");
        } catch (const std::runtime_error&) {
        }
        EXPECT_TRUE(flag);
    }
    EXPECT_FALSE(flag);

    std::string text = "before";
    {
        pond::ScopedValue<std::string> during(text, "during");
        EXPECT_EQ(text, "during");
    }
    EXPECT_EQ(text, "before");
}

} // namespace
