/*
 * Checks how a work window's place is stored in the registry and given back, using positiononclose
 * and positiononload on a real child of a main window of known size. Each test writes or stores
 * values under one key, opens a SizedChild, applies the placement and measures the window in its
 * parent's coordinates. The same name has to be passed to both functions and used in the key, or
 * the test would read another window's values. The last test replaces hand-picked values with a
 * corpus and checks bounds instead of exact numbers.
 */
#include "AppFixture.h"

#include "app/UMain.h"
#include "app/Uutils.h"
#include "platform/win/Registry.h"
#include "tests/fuzz/CorpusFiles.h"
#include "tests/fuzz/SettingInvariants.h"

#include <windows.h>

using namespace pond;
using namespace pond::test;

namespace {

// Its last part is the name given to positiononload and positiononclose; change them together.
const char* const kKey = "Software\\Norvane\\placementtest";

// A work window whose smallest size is that of the item link window.
class SizedChild : public ui::MdiChild {
public:
    // Created smaller than its own limits in both directions, so that raising 600 by 400 to 780 by
    // 500 can be seen.
    explicit SizedChild(ui::MdiFrame& frame) { createChild(frame, "Items", {600, 400}); }

protected:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_GETMINMAXINFO) {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize = {780, 500};
            // Returns without calling the base class, which could otherwise put its own limits
            // over these.
            return 0;
        }
        return MdiChild::onMessage(message, wParam, lParam);
    }
};

// The window's outer rectangle relative to its parent, which is how Top and Left are stored.
RECT placed(HWND child)
{
    RECT r;
    GetWindowRect(child, &r);
    // A RECT is two points in a row, hence the count of 2. The null source window means screen
    // coordinates.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::string stored(const char* name)
{
    return win::RegistryKey::openCurrentUser(kKey).readString(name).value_or("<none>");
}

// The key is deleted before and after each test, so no placement passes from one test to the next.
class PlacementTest : public AppTest {
protected:
    PlacementTest()
    {
        win::RegistryKey::deleteCurrentUserTree(kKey);
        host.layDown();
        main = std::make_unique<app::TMain1>();
        // The outer size is fixed because expected values derive from it: the largest height is
        // 700 - 100 = 600.
        SetWindowPos(main->hwnd(), nullptr, 0, 0, 1000, 700, SWP_NOZORDER);
        ShowWindow(main->hwnd(), SW_SHOWNORMAL);
    }
    ~PlacementTest() override { win::RegistryKey::deleteCurrentUserTree(kKey); }

    std::unique_ptr<app::TMain1> main;
};

} // namespace

TEST_F(PlacementTest, FirstOpeningTakesTheDefaultsRaisedToTheSmallestSize)
{
    auto* child = new SizedChild(*main);
    app::positiononload(child->hwnd(), "placementtest");
    RECT r = placed(child->hwnd());
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right - r.left, 780);  // 600 raised to the smallest width
    EXPECT_EQ(r.bottom - r.top, 500);  // 400 raised to the smallest height
    EXPECT_FALSE(IsZoomed(child->hwnd()));
    DestroyWindow(child->hwnd());
}

// In the first case -40 and -7 rise to 0 and 2000 drops to 600, while "wide" is no number and
// falls back to 600, then 780. In the second, 99999 is not clamped but dropped, so Left is the
// default 10.
TEST_F(PlacementTest, StoredPlacementIsClampedToTheMainWindowAndOutOfRangeValuesReadAsDefaults)
{
    struct Placed {
        int top, left, height, width;
    };
    struct Case {
        const char* name;
        const char *top, *left, *height, *width;
        Placed expected;
    };
    const Case cases[] = {
        // Height: the main window's outer height less 100; width: the default 600 raised to 780.
        {"clamped", "-40", "-7", "2000", "wide", {0, 0, 700 - 100, 780}},
        // Values no window has would overflow the clamping: defaults, raised to the smallest size.
        {"out of range", "2147483647", "99999", "2147483647", "-2147483648", {0, 10, 500, 780}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            win::RegistryKey key = win::RegistryKey::createCurrentUser(kKey);
            key.writeString("Top", c.top);
            key.writeString("Left", c.left);
            key.writeString("Height", c.height);
            key.writeString("Width", c.width);
            // Keeps the window unmaximised, as a maximised one would not show the placement being
            // measured.
            key.writeString("Initmax", "0");
        }
        auto* child = new SizedChild(*main);
        app::positiononload(child->hwnd(), "placementtest");
        RECT r = placed(child->hwnd());
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.bottom - r.top, c.expected.height);
        EXPECT_EQ(r.right - r.left, c.expected.width);
        DestroyWindow(child->hwnd());
    }
}

TEST_F(PlacementTest, MaximisedCloseKeepsTheLastNormalPlacement)
{
    auto* child = new SizedChild(*main);
    // The arguments are x before y, so 20 is stored as Left and 30 as Top.
    SetWindowPos(child->hwnd(), nullptr, 20, 30, 800, 520, SWP_NOZORDER);
    app::positiononclose(child->hwnd(), "placementtest");
    EXPECT_EQ(stored("Initmax"), "0");
    EXPECT_EQ(stored("Top"), "30");
    EXPECT_EQ(stored("Left"), "20");
    EXPECT_EQ(stored("Height"), "520");
    EXPECT_EQ(stored("Width"), "800");

    // Closing while maximised sets Initmax, and must not store the maximised size over the normal
    // one.
    ShowWindow(child->hwnd(), SW_MAXIMIZE);
    app::positiononclose(child->hwnd(), "placementtest");
    EXPECT_EQ(stored("Initmax"), "1");
    EXPECT_EQ(stored("Top"), "30");
    DestroyWindow(child->hwnd());

    auto* reopened = new SizedChild(*main);
    app::positiononload(reopened->hwnd(), "placementtest");
    EXPECT_TRUE(IsZoomed(reopened->hwnd()));
    // Restoring brings out the normal placement held beneath the maximised window, which has to be
    // the one from the first close.
    ShowWindow(reopened->hwnd(), SW_RESTORE);
    RECT r = placed(reopened->hwnd());
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 520);
    DestroyWindow(reopened->hwnd());
}

// The registry fuzzer's corpus as stored placements: whatever the values, the window opens on the
// main window's area, no smaller than its smallest size, maximised only by "Initmax".
TEST_F(PlacementTest, AnyStoredValuesPlaceTheWindowWithinReach)
{
    pond::fuzz::forEachCorpusInput(POND_REGISTRY_CORPUS, [this](const std::string& name, const std::string& bytes) {
        // The order of these values is that of the names below; index 4 is therefore Initmax.
        const std::vector<std::string_view> values = pond::fuzz::settingValues(bytes);
        {
            win::RegistryKey key = win::RegistryKey::createCurrentUser(kKey);
            const char* names[] = {"Top", "Left", "Height", "Width", "Initmax"};
            for (std::size_t i = 0; i < 5; ++i)
                key.writeString(names[i], std::string(pond::fuzz::valueAt(values, i)));
        }
        auto* child = new SizedChild(*main);
        app::positiononload(child->hwnd(), "placementtest");
        std::optional<int> initmax = settingNumber(pond::fuzz::valueAt(values, 4));
        // Repeats the rule for Initmax: a nonzero number within 32767 either way maximises. So
        // "-1" does, while "0", "40000" and text that is no number do not.
        bool maximised = initmax && *initmax != 0 && *initmax >= -32767 && *initmax <= 32767;
        EXPECT_EQ(IsZoomed(child->hwnd()) != FALSE, maximised) << name;
        // A maximised window would report its maximised size, so the limits are checked on the
        // restored one.
        ShowWindow(child->hwnd(), SW_RESTORE);
        RECT r = placed(child->hwnd());
        EXPECT_GE(r.top, 0) << name;
        EXPECT_GE(r.left, 0) << name;
        EXPECT_LE(r.top, 32767) << name;
        EXPECT_LE(r.left, 32767) << name;
        EXPECT_GE(r.right - r.left, 780) << name;
        EXPECT_GE(r.bottom - r.top, 500) << name;
        DestroyWindow(child->hwnd());
    });
}
