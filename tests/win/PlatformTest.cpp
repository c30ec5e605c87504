// The Win32 wrappers meet values that other programs wrote: wrong types, missing terminators,
// files that are not text.
#include "platform/core/Errors.h"
#include "platform/core/Messages.h"
#include "platform/win/IniFile.h"
#include "platform/win/Library.h"
#include "platform/win/Process.h"
#include "platform/win/Registry.h"
#include "platform/win/StructuredGuard.h"
#include "tests/support/TestSupport.h"
#include "tools/demoinstall/HostInstallation.h"
#include "tools/support/SignOn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

using namespace pond;
using win::RegistryKey;

namespace {
// The tests delete this whole tree before and after use, so nothing worth keeping may live under
// it.
const char* const kKey = "Software\\Norvane\\PondrickTests";

// Stores the bytes through the API itself, with exactly the type and size given, so that a value
// can have a shape the wrapper's own writers might not produce. A failed assertion leaves only
// this helper, not the calling test.
void rawValue(DWORD type, const char* name, const void* data, DWORD size)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}
} // namespace

TEST(Registry, ValuesOfAnotherShapeReadAsAbsent)
{
    // Values left by an interrupted run would otherwise mix with the ones written here.
    RegistryKey::deleteCurrentUserTree(kKey);
    const DWORD number = 7;
    rawValue(REG_DWORD, "dword", &number, sizeof number);
    // Three bytes without a terminator: the reader has to supply the end of the string itself.
    rawValue(REG_SZ, "unterminated", "abc", 3);
    // Six bytes: ab, a null, cd and the closing null. Reading is expected to end at the first null
    // and give ab.
    rawValue(REG_SZ, "inner nul", "ab\0cd", 6);
    rawValue(REG_BINARY, "binary", "C:\\", 3);
    rawValue(REG_SZ, "number text", "12", 3);
    rawValue(REG_SZ, "not a number", "12x", 4);
    // A value that exists but holds no bytes. It must read as an empty string, which differs from
    // the nullopt of a missing value.
    rawValue(REG_SZ, "empty", "", 0);
    // The low 32 bits are 7, the same number as the valid DWORD, so a reader that cut the value
    // short would return a believable 7 instead of nothing.
    const std::uint64_t wide = 0x100000007ULL;
    // Only two of the four bytes are stored. Accepting them would leave half of the result without
    // data.
    rawValue(REG_DWORD, "short dword", &number, 2);
    rawValue(REG_DWORD, "long dword", &wide, sizeof wide);
    rawValue(REG_QWORD, "qword", &wide, sizeof wide);

    RegistryKey key = RegistryKey::openCurrentUser(kKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key.readString("dword"), std::nullopt);
    EXPECT_EQ(key.readString("unterminated"), "abc");
    EXPECT_EQ(key.readString("inner nul"), "ab");
    EXPECT_EQ(key.readString("binary"), std::nullopt);
    EXPECT_EQ(key.readString("empty"), "");
    EXPECT_EQ(key.readString("missing"), std::nullopt);
    EXPECT_EQ(key.readInteger("dword"), 7);
    // Text is accepted as an integer only when all of it is a number: 12 passes, while 12x is
    // refused and not read as 12.
    EXPECT_EQ(key.readInteger("number text"), 12);
    EXPECT_EQ(key.readInteger("not a number"), std::nullopt);
    EXPECT_EQ(key.readInteger("binary"), std::nullopt);
    // A number of another width is not taken for a DWORD, neither cut nor read past.
    EXPECT_EQ(key.readInteger("short dword"), std::nullopt);
    EXPECT_EQ(key.readInteger("long dword"), std::nullopt);
    EXPECT_EQ(key.readInteger("qword"), std::nullopt);
    RegistryKey::deleteCurrentUserTree(kKey);
}

TEST(Registry, CurrentUserIsWrittenLocalMachineOnlyRead)
{
    RegistryKey::deleteCurrentUserTree(kKey);
    {
        // The path starts with a backslash here but not where the key is reopened. Both must lead
        // to the same key.
        RegistryKey key = RegistryKey::createCurrentUser(std::string("\\") + kKey + "\\Sub");
        key.writeString("Name", "Value");
        key.writeInteger("Count", -3);
    }
    // Reads through a key opened anew, after the block has ended the life of the one that wrote.
    RegistryKey key = RegistryKey::openCurrentUser(std::string(kKey) + "\\Sub");
    EXPECT_EQ(key.readString("Name"), "Value");
    EXPECT_EQ(key.readInteger("Count"), -3);
    EXPECT_TRUE(key.deleteValue("Name"));
    EXPECT_EQ(key.readString("Name"), std::nullopt);
    // Deletes the key together with Sub beneath it, although key still refers to Sub.
    EXPECT_TRUE(RegistryKey::deleteCurrentUserTree(kKey));
    EXPECT_FALSE(RegistryKey::openCurrentUser(kKey));

    RegistryKey machine = RegistryKey::openLocalMachine("Software\\Microsoft\\Windows NT\\CurrentVersion");
    ASSERT_TRUE(machine);
    // A refused write must be reported by an exception, not pass unnoticed.
    EXPECT_THROW(machine.writeString("Pondrick", "x"), pond::Error);
    EXPECT_FALSE(RegistryKey::openLocalMachine("Software\\No Such Key Anywhere"));
}

TEST(IniFile, IntegersAndDefaults)
{
    test::ScratchFolder folder;
    const std::string file = folder.path("settings.ini");
    // Each value tries one rule: a sign and surrounding spaces are accepted, while a word,
    // trailing letters, an empty value and a number too large for an int all give the default.
    tools::writeTextFile(file, "[General]\r\nPlain=12\r\nSigned=-4\r\nSpaced=  8 \r\nWord=ten\r\nMixed=5x\r\n"
                               "Empty=\r\nHuge=99999999999\r\n");
    win::IniFile ini(file);
    struct Case { const char* key; int expected; };
    // The default of 1 equals none of the valid values, so a 1 shows that the fallback was taken.
    // Mixed, for instance, gives 1 and not the 5 it begins with.
    for (Case c : {Case{"Plain", 12}, {"Signed", -4}, {"Spaced", 8}, {"Word", 1}, {"Mixed", 1}, {"Empty", 1},
                   {"Huge", 1}, {"Missing", 1}})
        EXPECT_EQ(ini.readInteger("General", c.key, 1), c.expected) << c.key;
    // Section and key names are matched without regard to case.
    EXPECT_EQ(ini.readInteger("general", "plain", 1), 12);
    EXPECT_EQ(win::IniFile(folder.path("absent.ini")).readInteger("General", "Plain", 3), 3);

    // Long enough to show a cut by a smaller fixed buffer. The same ini object must also see the
    // file as rewritten, not as it was first read.
    const std::string longValue(5000, 'v');
    tools::writeTextFile(file, "[General]\r\nLong=" + longValue + "\r\n");
    EXPECT_EQ(ini.readString("General", "Long", ""), longValue);
}

TEST(Library, MissingFilesAndExports)
{
    // A library that cannot be loaded gives an object that tests false, without an exception.
    EXPECT_FALSE(win::Library::load("no-such-library-anywhere.dll"));
    win::Library core = win::Library::load(tools::standInCoreLibrary());
    ASSERT_TRUE(core);
    EXPECT_NE(core.find<void()>("tsx_ad_initialize"), nullptr);
    EXPECT_EQ(core.find<void()>("tsx_ad_missing"), nullptr);
    // The loader's error code must survive find, so it is read before another Win32 call can
    // replace it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    core.unload();
    // The name was found before unload. Now find must answer null instead of an address in a
    // library that has been let go.
    EXPECT_EQ(core.find<void()>("tsx_ad_initialize"), nullptr);
}

namespace {

// The volatile access keeps the compiler from dropping the write, so the fault really happens at
// run time.
void writeThroughNull() { *static_cast<volatile int*>(nullptr) = 1; }

LRESULT CALLBACK faultingWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only WM_APP faults; the messages of creating and destroying the window take the normal path.
    if (message == WM_APP)
        writeThroughNull();
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The guard left the thread's exception chain as it found it.
void* chainHead() { return reinterpret_cast<NT_TIB*>(NtCurrentTeb())->ExceptionList; }

} // namespace

TEST(StructuredGuard, FaultsBecomeResultsAndTheThreadGoesOn)
{
    // On 32-bit x86 this list starts at the newest handler record on the stack. An equal head
    // afterwards means the guard removed its own record; a leftover one would point into a stack
    // frame that has ended.
    void* head = chainHead();
    auto fault = win::catchFaults([] { writeThroughNull(); });
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
    // The rfind with position 0 tests for a prefix, since the address that follows differs between
    // builds.
    EXPECT_EQ(win::describe(*fault).rfind("access violation at 0x", 0), 0u) << win::describe(*fault);
    EXPECT_EQ(chainHead(), head);

    // In a window procedure, with the system's own frames between the guard and the fault.
    WNDCLASSA wc{};
    wc.lpfnWndProc = &faultingWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PondrickTests.Faulting";
    RegisterClassA(&wc);
    HWND window = CreateWindowA(wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    // A message sent to a window of the same thread runs its procedure directly, so the fault
    // occurs inside this guard's call.
    fault = win::catchFaults([&] { SendMessageA(window, WM_APP, 0, 0); });
    EXPECT_TRUE(fault.has_value());
    DestroyWindow(window);
    // A class can be unregistered only once its last window is gone, hence after DestroyWindow.
    UnregisterClassA(wc.lpszClassName, wc.hInstance);

    // A foreign library's own exception that nothing caught.
    fault = win::catchFaults([] { RaiseException(0xE06D7363, 0, 0, nullptr); });
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->code, 0xE06D7363u);
    EXPECT_EQ(chainHead(), head);

    // Nothing to catch: the body's result and its C++ exceptions come through as usual.
    int ran = 0;
    // An empty result means that the body ran to its end.
    EXPECT_FALSE(win::catchFaults([&] { ++ran; }).has_value());
    EXPECT_EQ(ran, 1);
    // The guard turns faults into results but lets a thrown Error pass unchanged. The chain is
    // compared once more because this exit leaves by unwinding, not by a return.
    EXPECT_THROW(win::catchFaults([] { throw Error("plain error"); }), Error);
    EXPECT_EQ(chainHead(), head);
}

TEST(StructuredGuard, TheNearestGuardOrHandlerWins)
{
    // The inner guard takes the fault and returns normally, so the outer one sees a body that
    // finished and reports nothing.
    std::optional<win::StructuredFault> inner;
    auto outer = win::catchFaults([&] { inner = win::catchFaults([] { writeThroughNull(); }); });
    EXPECT_TRUE(inner.has_value());
    EXPECT_FALSE(outer.has_value());

    // A library that handles its own fault (IsBadWritePtr probes the address) is left to do so.
    BOOL bad = FALSE;
    // IsBadWritePtr causes an access violation and handles it itself. A guard that stepped in
    // before nearer handlers would report a fault here and leave bad unset.
    EXPECT_FALSE(win::catchFaults([&] { bad = IsBadWritePtr(nullptr, 4); }).has_value());
    EXPECT_TRUE(bad);

    // Faults keep being caught, one after the other.
    for (int round = 0; round < 3; ++round)
        EXPECT_TRUE(win::catchFaults([] { writeThroughNull(); }).has_value()) << round;
}

namespace {

// What the question box showed, and the key or button that answers it.
struct QuestionBox {
    std::vector<std::string> buttons; // left to right
    // Compared with the whole button text, ampersand included. A text that matches no button ends
    // up as Escape as well.
    std::string press;                // a button's text, or empty for Escape
} questionBox;

// Appends to the vector whose address comes in the parameter, and returns TRUE so that the
// enumeration visits all the children.
BOOL CALLBACK collectButton(HWND child, LPARAM found)
{
    char name[32] = {};
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, "Button") == 0)
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(child);
    return TRUE;
}

// Looks for #32770, the system's dialog class, which message boxes use. Hidden dialogs are passed
// over, and FALSE ends the search at the first match.
BOOL CALLBACK findBox(HWND window, LPARAM found)
{
    char name[32] = {};
    GetClassNameA(window, name, sizeof name);
    if (lstrcmpA(name, "#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// Runs on each tick of the timer until a box is visible. A tick that comes too early returns
// without killing the timer, so the next one tries again.
void CALLBACK answerQuestionBox(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND box = nullptr;
    // Only this thread's windows are searched, so a dialog of another program is never answered.
    EnumThreadWindows(GetCurrentThreadId(), &findBox, reinterpret_cast<LPARAM>(&box));
    if (!box)
        return;
    KillTimer(nullptr, timer);
    std::vector<HWND> buttons;
    EnumChildWindows(box, &collectButton, reinterpret_cast<LPARAM>(&buttons));
    auto left = [](HWND button) {
        RECT r;
        GetWindowRect(button, &r);
        return r.left;
    };
    // Children are enumerated in their stacking order, which need not be their order on screen, so
    // the left edges decide.
    std::sort(buttons.begin(), buttons.end(), [&](HWND a, HWND b) { return left(a) < left(b); });
    questionBox.buttons.clear();
    HWND pressed = nullptr;
    for (HWND button : buttons) {
        char text[64] = {};
        GetWindowTextA(button, text, sizeof text);
        questionBox.buttons.push_back(text);
        if (questionBox.press == text)
            pressed = button;
    }
    // The answer is posted, so this callback returns before the box reacts. Escape goes to the
    // focused control as a key message, for the box's own loop to translate.
    if (pressed)
        PostMessageA(pressed, BM_CLICK, 0, 0);
    else
        PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
}

} // namespace

// The message box of a question with a third answer: Yes, No and the third from left to right,
// each giving its answer, and Escape answering No.
TEST(MessageBoxes, AQuestionWithAThirdAnswer)
{
    // The empty text matches no button and so stands for Escape, which must give the same answer
    // as No.
    const std::pair<const char*, Answer> cases[] = {
        {"&Yes", Answer::yes}, {"&No", Answer::no}, {"&Preview", Answer::other}, {"", Answer::no}};
    for (const auto& [press, answer] : cases) {
        SCOPED_TRACE(press);
        // Clears the button list of the previous round, which could otherwise satisfy the
        // comparison below without a new box.
        questionBox = {};
        questionBox.press = press;
        // The timer has to run before ask is called, because ask does not return until the box is
        // answered.
        SetTimer(nullptr, 0, 20, &answerQuestionBox);
        EXPECT_EQ(messages().ask("3 costs will change. Update now?", "&Preview"), answer);
        EXPECT_EQ(questionBox.buttons, (std::vector<std::string>{"&Yes", "&No", "&Preview"}));
    }
}

// The host's tools take the password from PONDRICK_PASSWORD once: afterwards neither this process nor
// a program it starts (the catalog application, a help viewer) finds it there.
TEST(Environment, ThePasswordTakenFromTheEnvironmentIsGoneForTheProgramsStartedAfter)
{
    // The child exits with 7 if it inherited the variable and with 0 if not. A child that did not
    // start gives nullopt, which equals neither and so cannot pass for a clean environment.
    auto childFindsIt = [] {
        win::Process child =
            win::Process::start("cmd.exe /c if defined PONDRICK_PASSWORD (exit 7) else (exit 0)", SW_HIDE);
        return child ? child.waitForExit(60000) : std::nullopt;
    };
    _putenv("PONDRICK_PASSWORD=Wq7-Tern!Marsh_48zK");
    // Shows first that the probe can find the variable. Without this, the 0 expected later would
    // prove nothing, so a failure ends the test.
    ASSERT_EQ(childFindsIt(), std::optional<DWORD>(7)); // a child inherits what is there
    EXPECT_EQ(tools::readPassword(), "Wq7-Tern!Marsh_48zK");
    // The C runtime keeps its own copy of the environment beside the one of the process. Both are
    // checked, since clearing one alone could leave the password readable in the other.
    EXPECT_EQ(std::getenv("PONDRICK_PASSWORD"), nullptr);
    EXPECT_EQ(GetEnvironmentVariableA("PONDRICK_PASSWORD", nullptr, 0), 0u);
    EXPECT_EQ(childFindsIt(), std::optional<DWORD>(0));

    std::string value = "kept";
    // With the variable gone, the call reports false and leaves the caller's string as it was.
    EXPECT_FALSE(win::takeEnvironmentVariable("PONDRICK_PASSWORD", value));
    EXPECT_EQ(value, "kept");
}
