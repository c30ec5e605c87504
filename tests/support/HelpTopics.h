#pragma once
// A check the window tests share: F1 on any control of a window opens a topic that the help file's
// map holds (the numbers of resources/help/HelpIds.h). Windows tree.
#include "platform/ui/HelpRouter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace pond::test {

inline BOOL CALLBACK collectControl(HWND child, LPARAM found)
{
    reinterpret_cast<std::vector<HWND>*>(found)->push_back(child);
    return TRUE;
}

inline void expectEveryControlOpensAMappedTopic(HWND window)
{
    std::set<int> mapped;
    for (const auto& [name, number] : helpContextNumbers())
        mapped.insert(number);
    std::vector<HWND> controls{window};
    EnumChildWindows(window, &collectControl, reinterpret_cast<LPARAM>(&controls));
    for (HWND control : controls) {
        char className[64] = {}, text[64] = {};
        GetClassNameA(control, className, sizeof className);
        GetWindowTextA(control, text, sizeof text);
        const int context = ui::HelpRouter::contextOf(control);
        EXPECT_TRUE(mapped.count(context)) << className << " \"" << text << "\" opens topic " << context;
    }
}

} // namespace pond::test
