// What the user reads around the work: the boxes of every note, warning, question and error (their
// caption and icon), the frame's status bar panels and the text of a long run's progress bar. Wine.
#include "platform/core/Messages.h"
#include "platform/ui/Controls.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

using namespace pond;
using namespace std::chrono_literals;

namespace {

// The box that opens next: its caption and icon, then the press of one of its buttons.
struct SeenBox {
    // Filled by inspectBox while the box is up; showBox returns the struct by value once the box
    // has closed.
    std::string caption;
    HICON icon = nullptr;
    // The command id of the button to press, such as IDOK or IDNO. The box must really have that
    // button, or nothing would answer it.
    int press = IDOK;
    // Stays false when no box was activated, so a test can tell a missing box from one with an
    // empty caption.
    bool seen = false;
};
// Hook and timer callbacks take no user pointer, so the current box travels through these globals.
// This one points at a local of showBox and is null outside its run.
SeenBox* watched = nullptr;
HHOOK boxHook = nullptr;

// Receives the address of an HICON in the parameter and stops at the first static control with an
// icon. The class is checked too, because STM_GETICON has its meaning only for static controls.
BOOL CALLBACK findIcon(HWND child, LPARAM found)
{
    char className[16] = {};
    GetClassNameA(child, className, sizeof className);
    HICON icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    if (lstrcmpiA(className, "Static") == 0 && icon) {
        *reinterpret_cast<HICON*>(found) = icon;
        return FALSE;
    }
    return TRUE;
}

// Null until a box is activated. Once set, it makes onBox ignore further activations, so one box
// gets one timer; showBox clears it for the next.
HWND boxShown = nullptr;

// Inside the box's own loop, once it is up: read it, then press the button.
void CALLBACK inspectBox(HWND, UINT, UINT_PTR timer, DWORD)
{
    // A timer repeats until killed, so it goes first: the box is read and answered once.
    KillTimer(nullptr, timer);
    if (!watched || !boxShown)
        return;
    char caption[256] = {};
    GetWindowTextA(boxShown, caption, sizeof caption);
    watched->caption = caption;
    EnumChildWindows(boxShown, &findIcon, reinterpret_cast<LPARAM>(&watched->icon));
    watched->seen = true;
    // Imitates the notification a clicked button sends to its dialog. It is posted, so this
    // callback returns before the box starts to close.
    PostMessageA(boxShown, WM_COMMAND, MAKEWPARAM(watched->press, BN_CLICKED), 0);
}

LRESULT CALLBACK onBox(int code, WPARAM wParam, LPARAM lParam)
{
    // HCBT_ACTIVATE comes before the window is active, with its handle in wParam. Reading the icon
    // and caption therefore waits 10 ms for a timer, which the box's own message loop dispatches.
    if (code == HCBT_ACTIVATE && watched && !boxShown) {
        boxShown = reinterpret_cast<HWND>(wParam);
        SetTimer(nullptr, 0, 10, &inspectBox);
    }
    return CallNextHookEx(boxHook, code, wParam, lParam);
}

// Runs show, which blocks until its box is closed, with the hook in place around it. The globals
// are set before the hook is installed, since the hook relies on them from its first call.
SeenBox showBox(const std::function<void()>& show, int press)
{
    SeenBox box;
    box.press = press;
    watched = &box;
    boxShown = nullptr;
    // The hook covers this thread alone, so no module handle is needed, and show must open its box
    // on the calling thread.
    boxHook = SetWindowsHookExA(WH_CBT, &onBox, nullptr, GetCurrentThreadId());
    show();
    UnhookWindowsHookEx(boxHook);
    watched = nullptr;
    return box;
}

struct PlainWindow {
    PlainWindow()
    {
        // Registers the common control classes before a status or progress bar is created in the
        // window.
        InitCommonControls();
        hwnd = CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 200, nullptr,
                               nullptr, nullptr, nullptr);
    }
    ~PlainWindow() { DestroyWindow(hwnd); }
    HWND hwnd;
};

} // namespace

TEST(MessageBoxes, EveryKindCarriesTheMainWindowsTitleAndItsIcon)
{
    const std::string before = applicationTitle();
    setApplicationTitle("KATLEX Item Import For Timberline Office PO / IV");
    struct Case {
        const char* kind;
        std::function<void()> show;
        LPCSTR icon;
        int press;
    };
    // Written by the question cases through their reference capture. The question stands last in
    // the table, so after the loop it holds the reply to Yes.
    bool answer = false;
    const Case cases[] = {
        {"note", [] { messages().note("Data File creation was successful"); }, IDI_INFORMATION, IDOK},
        {"warning", [] { messages().warning("An Item Update file cannot be found"); }, IDI_WARNING, IDOK},
        {"error", [] { messages().error("Vendor does not exist."); }, IDI_ERROR, IDOK},
        {"question, Yes", [&] { answer = messages().confirm("Delete all records?"); }, IDI_QUESTION, IDYES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SeenBox box = showBox(c.show, c.press);
        ASSERT_TRUE(box.seen);
        EXPECT_EQ(box.caption, "KATLEX Item Import For Timberline Office PO / IV");
        // Loading a system icon gives a shared handle, so comparing handles is enough to compare
        // icons.
        EXPECT_EQ(box.icon, LoadIconA(nullptr, c.icon));
    }
    EXPECT_TRUE(answer);
    // The answer is true at this point, so false afterwards shows that No was really reported.
    SeenBox no = showBox([&] { answer = messages().confirm("Delete all records?"); }, IDNO);
    EXPECT_TRUE(no.seen);
    EXPECT_FALSE(answer);
    setApplicationTitle(before);
}

TEST(StatusBar, PanelsBesideTheHintKeepTheirTextsThroughHintsAndResizes)
{
    PlainWindow frame;
    ui::StatusBar bar;
    bar.create(frame.hwnd, 19);
    bar.setText("Sends the chosen prices to PO/IV");
    bar.setPanels({"Company: Demo", "User: MARIA"});
    EXPECT_EQ(bar.partText(0), "Sends the chosen prices to PO/IV");
    EXPECT_EQ(bar.partText(1), "Company: Demo");
    EXPECT_EQ(bar.partText(2), "User: MARIA");
    // The hint is emptied and the window narrowed from 500 to 300 before the next look, so the
    // panels have to survive both changes.
    bar.setText("");
    SetWindowPos(frame.hwnd, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    // The parent is a plain STATIC window with no code here that passes its resize on, so the test
    // asks for the layout itself.
    bar.layOut();
    EXPECT_EQ(bar.partText(0), "");
    EXPECT_EQ(bar.partText(2), "User: MARIA");
    // Each panel is wide enough for its text; the hint takes what is left.
    int edges[3] = {};
    // SB_GETPARTS returns the number of parts, here the hint and two panels, and fills in their
    // right edges. A positive first edge means that the hint still has room at the smaller width.
    ASSERT_EQ(SendMessageA(bar.hwnd(), SB_GETPARTS, 3, reinterpret_cast<LPARAM>(edges)), 3);
    RECT company{};
    SendMessageA(bar.hwnd(), SB_GETRECT, 1, reinterpret_cast<LPARAM>(&company));
    HDC dc = GetDC(bar.hwnd());
    // A fresh device context does not carry the bar's font, and a width measured in another font
    // would prove nothing about the panel.
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(bar.hwnd(), WM_GETFONT, 0, 0)));
    SIZE text{};
    GetTextExtentPoint32A(dc, "Company: Demo", 13, &text);
    SelectObject(dc, previous);
    ReleaseDC(bar.hwnd(), dc);
    EXPECT_GE(company.right - company.left, text.cx);
    EXPECT_GT(edges[0], 0);
}

TEST(ProgressGauge, SaysHowFarAndHowLongOnceARunHasTakenTwoSeconds)
{
    auto now = std::chrono::steady_clock::time_point{} + 1000s;
    // The lambda reads now by reference, so each addition to it moves the gauge's time without any
    // waiting. The clock is static, hence set for the class and taken back at the end.
    ui::ProgressGauge::setClock([&] { return now; });
    {
        PlainWindow window;
        ui::ProgressGauge gauge;
        gauge.create(window.hwnd, RECT{10, 10, 310, 30});
        gauge.setRange(2500);
        now += 1s;
        gauge.setPosition(500);
        EXPECT_EQ(gauge.text(), "") << "a run's first two seconds show the bar alone";
        now += 2s;
        // Three seconds after setRange the text appears; the step counts on from 500 to 501.
        gauge.step();
        EXPECT_EQ(gauge.text(), "501 of 2500, 0:03");
        UpdateWindow(gauge.hwnd()); // the text painted over the bar
        now += 100ms;
        gauge.setPosition(900);
        EXPECT_EQ(gauge.text(), "501 of 2500, 0:03") << "refreshed a few times a second, not per row";
        now += 57s;
        // The run is now 1 + 2 + 0.1 + 57 = 60.1 seconds old, and the fraction is dropped: 1:00.
        gauge.setPosition(2500);
        EXPECT_EQ(gauge.text(), "2500 of 2500, 1:00");
        gauge.setPosition(0); // the run's end
        EXPECT_EQ(gauge.text(), "");
        gauge.setRange(10); // the next run starts its own clock
        now += 1s;
        // Counted from the first setRange, this would be past a minute and show text. The blank
        // proves that the second setRange restarted the time.
        gauge.step();
        EXPECT_EQ(gauge.text(), "");
    }
    // The lambda refers to the local now, so it must not stay installed after the test. The inner
    // block has already destroyed the gauge by then.
    ui::ProgressGauge::setClock(nullptr);
    // 3723 seconds are 3600 + 2 * 60 + 3. With hours in front the minutes get two digits, unlike
    // the 0:03 above.
    EXPECT_EQ(ui::ProgressGauge::progressText(7, 120000, 3723s), "7 of 120000, 1:02:03");
}
