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
    void note(const std::string& text) override { box(text, MB_OK | MB_ICONINFORMATION); }
    void warning(const std::string& text) override { box(text, MB_OK | MB_ICONWARNING); }
    void error(const std::string& text) override { box(text, MB_OK | MB_ICONERROR); }
    bool confirm(const std::string& text) override { return box(text, MB_YESNO | MB_ICONQUESTION) == IDYES; }
    bool confirmDefaultNo(const std::string& text) override
    {
        return box(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    }
    // A Yes/No/Cancel box whose No button answers as Cancel does and whose Cancel button is the other
    // answer, named so: Escape and the close box answer No.
    Answer ask(const std::string& text, const std::string& otherButton) override
    {
        otherText() = otherButton;
        renamed() = false;
        HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROCRET, &renameButtons, nullptr, GetCurrentThreadId());
        const int chosen = box(text, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (hook)
            UnhookWindowsHookEx(hook);
        if (!renamed())
            return chosen == IDYES ? Answer::yes : Answer::no; // the buttons kept their names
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
        // Once the box has laid its buttons out (Yes, No, Cancel from left to right), before it shows.
        const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (code == HC_ACTION && call->message == WM_INITDIALOG && !renamed()) {
            HWND box = call->hwnd;
            HWND no = GetDlgItem(box, IDNO), cancel = GetDlgItem(box, IDCANCEL);
            if (no && cancel) {
                // The ids change places, the buttons stay: the middle one ends the box as Cancel does.
                SetWindowLongPtrA(no, GWLP_ID, IDCANCEL);
                SetWindowLongPtrA(cancel, GWLP_ID, IDNO);
                SetWindowTextA(no, "&No");
                SetWindowTextA(cancel, otherText().c_str());
                renamed() = true;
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
    void warning(const std::string& text) override { std::fprintf(stderr, "warning: %s\n", text.c_str()); }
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
