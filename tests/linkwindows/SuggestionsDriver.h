#pragma once
// Plays steps on the suggested links dialog from inside its own message loop, one step per turn of
// a timer, so the keys a step posts are taken by the dialog (its dialog manager included) before the
// next step looks at the result. Windows tree.
#include "linkwindows/common/TSuggestions.h"
#include "linkwindows/suggest/LinkSuggestions.h"
#include "platform/ui/ErrorHandler.h"

#include <commctrl.h>
#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace pond::test {

using SuggestionsStep = std::function<void(links::TSuggestions&)>;

inline std::deque<SuggestionsStep>& suggestionsSteps()
{
    static std::deque<SuggestionsStep> steps;
    return steps;
}

inline void CALLBACK playSuggestionsStep(HWND, UINT, UINT_PTR timer, DWORD)
{
    auto* dialog = dynamic_cast<links::TSuggestions*>(ui::Dialog::current());
    const bool showing = dialog && IsWindowVisible(dialog->hwnd());
    std::deque<SuggestionsStep>& steps = suggestionsSteps();
    if (steps.empty()) { // played: a dialog its steps left open is closed, so the test goes on
        KillTimer(nullptr, timer);
        if (showing)
            dialog->end(IDCANCEL);
        return;
    }
    if (!showing)
        return;
    SuggestionsStep step = std::move(steps.front());
    steps.pop_front();
    ui::guarded([&] { step(*dialog); });
}

// The steps for the next suggestions dialog; it closes after the last.
inline void whenSuggestionsShown(std::vector<SuggestionsStep> steps)
{
    suggestionsSteps().assign(steps.begin(), steps.end());
    SetTimer(nullptr, 0, 40, &playSuggestionsStep);
}

// A key as typed on the focused control, with Ctrl held or not.
inline void typeKey(UINT key, bool control = false)
{
    BYTE state[256] = {};
    GetKeyboardState(state);
    state[VK_CONTROL] = control ? 0x80 : 0;
    SetKeyboardState(state);
    HWND focus = GetFocus();
    PostMessageA(focus, WM_KEYDOWN, key, 1);
    PostMessageA(focus, WM_KEYUP, key, 0xC0000001);
}

// Alt and a mnemonic letter, as the dialog manager takes it.
inline void typeMnemonic(char letter) { PostMessageA(GetFocus(), WM_SYSCHAR, static_cast<WPARAM>(letter), 0x20000000); }

// The rows a list view shows, cells joined with "|".
inline std::vector<std::string> listRows(HWND list)
{
    std::vector<std::string> rows;
    const int columns = Header_GetItemCount(ListView_GetHeader(list));
    for (int row = 0; row < ListView_GetItemCount(list); ++row) {
        std::string line;
        for (int column = 0; column < columns; ++column) {
            char text[256] = {};
            ListView_GetItemText(list, row, column, text, sizeof text);
            line += (column ? "|" : "") + std::string(text);
        }
        rows.push_back(line);
    }
    return rows;
}

// "catalog code>suggested code (candidate)" of each row the dialog shows, the selected one marked
// with a star.
inline std::vector<std::string> shownSuggestions(links::TSuggestions& dialog)
{
    HWND list = dialog.grid().hwnd();
    const int selected = ListView_GetNextItem(list, -1, LVNI_SELECTED);
    std::vector<std::string> rows;
    for (int row = 0; row < ListView_GetItemCount(list); ++row) {
        char code[64] = {}, host[64] = {}, place[32] = {};
        ListView_GetItemText(list, row, links::SuggestionsModel::CatalogCode, code, sizeof code);
        ListView_GetItemText(list, row, links::SuggestionsModel::HostCode, host, sizeof host);
        ListView_GetItemText(list, row, links::SuggestionsModel::Candidate, place, sizeof place);
        rows.push_back(std::string(row == selected ? "*" : "") + code + ">" + host + " (" + place + ")");
    }
    return rows;
}

// The suggestions a test gives a link window in place of the engine's: each row's candidates with their
// confidence, the description "Item " and the code, the evidence "test".
inline links::SuggestionRun fixedSuggestions(const std::vector<std::pair<std::string, std::vector<std::pair<std::string, double>>>>& rows)
{
    links::SuggestionRun run;
    for (const auto& [code, candidates] : rows) {
        links::CatalogRowSuggestions row;
        row.catalogCode = code;
        row.catalogNumber = "cat " + code;
        for (const auto& [code, confidence] : candidates)
            row.suggestions.push_back({code, "Item " + code, confidence, "test"});
        run.rows.push_back(row);
    }
    return run;
}

} // namespace pond::test
