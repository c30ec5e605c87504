#pragma once
// One command dispatch for every window and dialog of ours, as 7-Zip's dialogs have OnButtonClicked:
// a window says once, where it builds its controls, which handler each command id runs
// (`commands_.on(IDB_FINISH, [this] { finishClick(); })`), and the window base or the dialog base
// runs it for the WM_COMMAND that comes in. A control that answers its own notifications
// (ReflectedControl) still sees them first.
#include <windows.h>

#include <functional>
#include <optional>
#include <vector>

namespace pond::ui {

class CommandTable {
public:
    // A button's click, a menu item or an accelerator of `id`; the control's other notifications are
    // left unhandled.
    void on(int id, std::function<void()> handler);
    // Only notification `code` of control `id` (EN_CHANGE of an edit, CBN_SELCHANGE of a combo box).
    void on(int id, int code, std::function<void()> handler);
    // A click, a menu item or an accelerator of any id from `first` to `last`: a row of buttons, a
    // menu of ids. The handler is told which.
    void onRange(int first, int last, std::function<void(int id)> handler);

    // Runs the handler registered for the command; false when there is none.
    bool run(int id, int code) const;

private:
    struct Entry {
        int first, last;
        std::optional<int> code; // none: a click, a menu item or an accelerator
        std::function<void(int id)> handler;
    };
    std::vector<Entry> entries_;
};

// What the window base and the dialog base share: the table, and the one hook a command reaches.
class CommandTarget {
public:
    // As though the command had come by WM_COMMAND (from a menu the window tracks itself, say);
    // true when it was handled.
    bool runCommand(int id, int code = 0) { return onCommand(id, code); }

protected:
    CommandTarget() = default;
    ~CommandTarget() = default;
    CommandTarget(const CommandTarget&) = delete;
    CommandTarget& operator=(const CommandTarget&) = delete;

    // A command from a menu, an accelerator or a control; true when handled. The table answers it;
    // a window overrides this only for what a table cannot say.
    virtual bool onCommand(int id, int code) { return commands_.run(id, code); }
    // For the bases: a WM_COMMAND's wParam handed to onCommand.
    bool dispatchCommand(WPARAM wParam) { return onCommand(LOWORD(wParam), HIWORD(wParam)); }

    CommandTable commands_;
};

} // namespace pond::ui
