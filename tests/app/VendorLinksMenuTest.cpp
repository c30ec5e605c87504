// "Maintain &Vendor Link File" from the main window: one work window at a time, and the window's
// placement remembered when it closes.
#include "AppFixture.h"

#include "app/UMain.h"
#include "data/DataModule.h"
#include "linkwindows/vendors/Uven.h"
#include "platform/ui/Module.h"
#include "platform/win/Registry.h"
#include "resources/resource.h"

#include <windows.h>

using namespace pond;
using namespace pond::test;

TEST_F(AppTest, VendorLinksOpenOneAtATimeAndRememberWhereTheyWereClosed)
{
    host.layDown();
    // A Width or Height left under this key by an earlier run could satisfy the checks at the end
    // without this window having stored anything.
    win::RegistryKey::deleteCurrentUserTree("Software\\Norvane\\ven");
    {
        app::TMain1 main;
        main.FormCreate();
        ASSERT_NE(data::DMKATLEX, nullptr);
        SendMessageA(main.hwnd(), WM_COMMAND, IDM_VENDOR_LINKS, 0);
        // Stops the test here on null, because the pointer is dereferenced below; the first error
        // shown, if there is one, is printed as the reason.
        ASSERT_NE(links::ven, nullptr) << (shown.errors.empty() ? "" : shown.errors.front());
        EXPECT_EQ(main.childCount(), 1);
        RECT bounds;
        GetWindowRect(links::ven->hwnd(), &bounds);
        EXPECT_EQ(bounds.right - bounds.left, ui::scaled(716));
        EXPECT_EQ(bounds.bottom - bounds.top, ui::scaled(387));
        EXPECT_EQ(links::ven->wwDBGrid2().model()->rowCount(), static_cast<std::int64_t>(host.vendors.size()));

        // The comparison below is with the whole list, so it must hold only what the second
        // command adds.
        shown.errors.clear();
        SendMessageA(main.hwnd(), WM_COMMAND, IDM_VENDOR_LINKS, 0);
        EXPECT_EQ(shown.errors, std::vector<std::string>{"You must close all other forms first."});
        EXPECT_EQ(main.childCount(), 1);

        // SendMessageA returns only after the window has handled the close, so the pointer, the
        // child count and the registry can be checked at once.
        SendMessageA(links::ven->hwnd(), WM_CLOSE, 0, 0);
        EXPECT_EQ(links::ven, nullptr);
        EXPECT_EQ(main.childCount(), 0);
        win::RegistryKey stored = win::RegistryKey::openCurrentUser("Software\\Norvane\\ven");
        // A missing value reads as "(none)", so the check fails with a readable text.
        EXPECT_EQ(stored.readString("Initmax").value_or("(none)"), "0");
        EXPECT_EQ(stored.readString("Width").value_or("(none)"), std::to_string(ui::scaled(716)));
        EXPECT_EQ(stored.readString("Height").value_or("(none)"), std::to_string(ui::scaled(387)));
    }
    // Runs after the block has destroyed the main window.
    data::FreeDMKATLEX();
    win::RegistryKey::deleteCurrentUserTree("Software\\Norvane\\ven");
}
