// The sink used until the application installs its own: message boxes on Windows, standard error
// elsewhere (the native tree has no windows).
#include "Messages.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdio>
#endif

namespace pond {

namespace {

#ifdef _WIN32
class MessageBoxes final : public Messages {
public:
    void note(const std::string& text) override { box(text, MB_OK); }
    void error(const std::string& text) override { box(text, MB_OK | MB_ICONERROR); }
    bool confirm(const std::string& text) override { return box(text, MB_YESNO | MB_ICONQUESTION) == IDYES; }
    // A Yes/No/Cancel box whose Cancel button becomes "No" and whose No button becomes the other
    // answer, the two swapped in place: Escape and the close box still answer No.
    Answer ask(const std::string& text, const std::string& otherButton) override
    {
        otherText() = otherButton;
        renamed() = false;
        HHOOK hook = SetWindowsHookExA(WH_CBT, &renameButtons, nullptr, GetCurrentThreadId());
        const int chosen = box(text, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (hook)
            UnhookWindowsHookEx(hook);
        else if (chosen == IDNO)
            return Answer::no; // the buttons kept their names
        return chosen == IDYES ? Answer::yes : chosen == IDNO ? Answer::other : Answer::no;
    }

private:
    static std::string& otherText()
    {
        static std::string text;
        return text;
    }
    static bool& renamed()
    {
        static bool done = false;
        return done;
    }
    static LRESULT CALLBACK renameButtons(int code, WPARAM wParam, LPARAM lParam)
    {
        // Once, when the box first shows: it may be activated again later.
        if (code == HCBT_ACTIVATE && !renamed()) {
            renamed() = true;
            HWND box = reinterpret_cast<HWND>(wParam);
            HWND no = GetDlgItem(box, IDNO), cancel = GetDlgItem(box, IDCANCEL);
            if (no && cancel) {
                RECT noPlace, cancelPlace;
                GetWindowRect(no, &noPlace);
                GetWindowRect(cancel, &cancelPlace);
                MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&noPlace), 2);
                MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&cancelPlace), 2);
                SetWindowTextA(cancel, "&No");
                SetWindowTextA(no, otherText().c_str());
                SetWindowPos(cancel, no, noPlace.left, noPlace.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
                SetWindowPos(no, cancel, cancelPlace.left, cancelPlace.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static int box(const std::string& text, UINT flags)
    {
        return MessageBoxA(GetActiveWindow(), text.c_str(), applicationTitle().c_str(), flags | MB_TASKMODAL);
    }
};
using DefaultSink = MessageBoxes;
#else
class StandardError final : public Messages {
public:
    void note(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void error(const std::string& text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
    bool confirm(const std::string& text) override
    {
        std::fprintf(stderr, "%s (answered No)\n", text.c_str());
        return false;
    }
};
using DefaultSink = StandardError;
#endif

} // namespace

Messages& defaultMessages()
{
    static DefaultSink sink;
    return sink;
}

} // namespace pond
