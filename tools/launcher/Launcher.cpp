// pondrick-launch --data <company folder> --user <host user id> [--dll <Pondrick.dll>] [--screenshots <folder>]
//                 [--visit link] [--calls <n>] [--run start|push|import|fill|reconcile]
// Stands in for the host's launcher: loads the add-on's DLL and calls show_katlex with the company
// data folder and the signed-on user. The password comes from the environment variable
// PONDRICK_PASSWORD or, when that is not set, the first line of standard input; never from the
// command line, and it is never printed.
//
// With --screenshots the launcher also plays a short visit for people who cannot watch: once the main
// window is up it saves it as main-window.bmp, opens the About box and saves about-box.bmp, then
// closes it; then it plays a catalog link: "&Open KATLEX", the industry dialog (saved as
// industry-dialog.bmp) confirmed with its preselected item, the catalog application's window (saved as
// catalog.bmp) and its send button, and closes the main window once the catalog application has had
// its answer; then "Maintain &Vendor Link File" in the main window at its first size, saved as vendor-links.bmp
// after "&Auto Reconcile Vendors", and its vendor lookup typed into (saved as vendor-lookup.bmp); then
// it links the first catalog items and manufacturers to the demo company's items and
// vendors, as a user would in the link windows (the first item bought in another unit than the
// catalog prices it in), opens "Send To &PO/IV" (saved as send-to-poiv.bmp), shows the preview of
// the push with that unit mismatch flagged (send-to-poiv-preview.bmp), pushes the list prices into
// the most recent costs and the vendors' prices, saves the window with the completion message
// (send-to-poiv-done.bmp) and after it (send-to-poiv-after.bmp, and send-to-poiv-summary.bmp with
// the run's summary below the groups, printed too), undoes the run with "Undo last run"
// (send-to-poiv-undo.bmp with its completion box; the costs before and after printed), prints the
// message and, once "&Finish" has closed the window, the day's update log with the undo's block
// after the push's; then the item link window
// after its auto-reconcile, with a row's details open (item-links.bmp), and its "&Suggest Links" dialog
// over the main window (suggest-links.bmp); and it closes the main window,
// so show_katlex returns and the launcher ends.
//
// With --visit link the visit ends after the catalog link: the main window is closed once the
// catalog application has had its answer.
//
// With --run <workload> the launcher plays one of the add-on's long runs for the reliability suite
// and prints "started" the moment it sets the run going and "finished" when the run has ended, with
// every message box met on the way (answered with OK, a question with Yes): "start" opens the main window and Send To
// PO/IV (which adds the update logs of killed windows to their days' files) and closes them; "push"
// pushes the selection's list prices into the most recent costs and the vendors' prices; "import"
// links from the catalog application (whose selection comes from POND_CATALOGAPP_SCRIPT) and waits
// for it to end; "fill" runs "Use UPC Itemcode as TS Item Code" and "reconcile" the items'
// auto-reconcile, both in the item link window.
//
// With --calls n the launcher loads the DLL, calls show_katlex, frees the DLL, n times over, closing
// each main window once it shows, as a host does whose user opens the add-on again. After each free
// it checks that the add-on's window classes went with it (exit code 3 when they did not).
#include "data/StoreSetting.h"
#include "hostenv/HostKey.h"
#include "linkwindows/items/ItemsRes.h"
#include "linkwindows/vendors/UVendorLookupRes.h"
#include "linkwindows/vendors/UvenRes.h"
#include "platform/db/Database.h"
#include "platform/db/StoreLocations.h"
#include "platform/db/Table.h"
#include "platform/db/odbc/OdbcStore.h"
#include "platform/win/Gdi.h"
#include "platform/win/Library.h"
#include "pricepush/window/ItemImportRes.h"
#include "resources/resource.h"
#include "tools/demoinstall/DemoCompany.h"
#include "tools/support/SignOn.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using ShowKatlex = void __stdcall(const char*, const char*, const char*, const char*);

HWND waitForWindow(const char* className, const char* title, DWORD processId, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 50) {
        HWND found = nullptr;
        while ((found = FindWindowExA(nullptr, found, className, title)) != nullptr) {
            DWORD owner = 0;
            GetWindowThreadProcessId(found, &owner);
            if (owner == processId && IsWindowVisible(found))
                return found;
        }
        Sleep(50);
    }
    return nullptr;
}

// Saves what the screen shows of the window as a 24-bit BMP.
bool saveWindow(HWND window, const std::string& file)
{
    RECT r;
    GetWindowRect(window, &r);
    // A maximised window's frame reaches past the screen's edges; only what the screen shows is read.
    r.left = std::max(r.left, 0L);
    r.top = std::max(r.top, 0L);
    r.right = std::min(r.right, static_cast<LONG>(GetSystemMetrics(SM_CXSCREEN)));
    r.bottom = std::min(r.bottom, static_cast<LONG>(GetSystemMetrics(SM_CYSCREEN)));
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0)
        return false;
    pond::win::WindowDC screen(nullptr);
    pond::win::MemoryDC memory(CreateCompatibleDC(screen.get()));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    pond::win::Bitmap bitmap(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    pond::win::SelectedObject selected(memory.get(), bitmap.get());
    BitBlt(memory.get(), 0, 0, width, height, screen.get(), r.left, r.top, SRCCOPY);
    GdiFlush();
    const DWORD stride = static_cast<DWORD>((width * 3 + 3) & ~3), size = stride * static_cast<DWORD>(height);
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + size;
    info.bmiHeader.biSizeImage = size;
    bool saved = false;
    if (FILE* out = std::fopen(file.c_str(), "wb")) {
        saved = std::fwrite(&header, sizeof header, 1, out) == 1 &&
                std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
                std::fwrite(bits, 1, size, out) == size;
        saved = std::fclose(out) == 0 && saved;
    }
    return saved;
}

// Text of a message box: its static controls.
std::string boxText(HWND box)
{
    std::string text;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[32] = {}, line[1024] = {};
        GetClassNameA(child, name, sizeof name);
        if (lstrcmpiA(name, "Static") == 0 && GetWindowTextA(child, line, sizeof line) > 0)
            text += (text.empty() ? "" : " ") + std::string(line);
    }
    return text;
}

// Waits for the main window, answering the start-up's message boxes with OK on the way.
HWND waitForMainWindow(DWORD self)
{
    for (int waited = 0; waited < 30000; waited += 100) {
        if (HWND main = waitForWindow("Pondrick.MdiFrame", nullptr, self, 1))
            return main;
        if (HWND box = waitForWindow("#32770", nullptr, self, 1)) {
            std::printf("message box: %s\n", boxText(box).c_str());
            std::fflush(stdout);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
        Sleep(100);
    }
    return nullptr;
}

void shoot(HWND window, const std::string& file)
{
    if (saveWindow(window, file))
        std::printf("saved %s\n", file.c_str());
}

// The first visible top-level window of another process whose caption starts with `prefix`.
HWND waitForCatalogWindow(const char* prefix, DWORD self, int milliseconds)
{
    struct Search {
        const char* prefix;
        DWORD self;
        HWND found;
    };
    for (int waited = 0; waited < milliseconds; waited += 100) {
        Search search{prefix, self, nullptr};
        EnumWindows(
            [](HWND window, LPARAM context) WINAPI -> BOOL {
                auto* search = reinterpret_cast<Search*>(context);
                char caption[128] = {};
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                GetWindowTextA(window, caption, sizeof caption);
                if (owner != search->self && IsWindowVisible(window) &&
                    std::string(caption).rfind(search->prefix, 0) == 0) {
                    search->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        Sleep(100);
    }
    return nullptr;
}

// "&Open KATLEX", the preselected industry, the catalog application's send button. The catalog
// application's selection comes from its script (POND_CATALOGAPP_SCRIPT, set by the run command).
void linkFromCatalog(HWND main, const std::string& folder)
{
    const DWORD self = GetCurrentProcessId();
    PostMessageA(main, WM_COMMAND, IDM_OPEN_KATLEX, 0);
    HWND dialog = waitForWindow("#32770", "Open KATLEX", self, 10000);
    if (!dialog) {
        std::fprintf(stderr, "the industry dialog did not appear\n");
        return;
    }
    Sleep(500);
    shoot(dialog, folder + "\\industry-dialog.bmp");
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    HWND catalog = waitForCatalogWindow("Katlex", self, 20000);
    if (!catalog) {
        std::fprintf(stderr, "the catalog application did not appear\n");
        return;
    }
    DWORD catalogProcessId = 0;
    GetWindowThreadProcessId(catalog, &catalogProcessId);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, catalogProcessId);
    Sleep(1000);
    shoot(catalog, folder + "\\catalog.bmp");
    HWND send = FindWindowExA(catalog, nullptr, "BUTTON", nullptr);
    if (send)
        PostMessageA(send, BM_CLICK, 0, 0);
    // The link ends with the add-on's cancel broadcast; the catalog window then says so.
    Sleep(3000);
    shoot(catalog, folder + "\\catalog-after-send.bmp");
    PostMessageA(catalog, WM_CLOSE, 0, 0);
    if (process) {
        if (WaitForSingleObject(process, 10000) != WAIT_OBJECT_0)
            TerminateProcess(process, 1);
        CloseHandle(process);
    }
}

// The first visible MDI child of the main window with this caption.
HWND waitForWorkWindow(HWND main, const char* caption, int milliseconds)
{
    HWND client = FindWindowExA(main, nullptr, "MDICLIENT", nullptr);
    for (int waited = 0; waited < milliseconds && client; waited += 50) {
        HWND found = FindWindowExA(client, nullptr, nullptr, caption);
        if (found && IsWindowVisible(found))
            return found;
        Sleep(50);
    }
    return nullptr;
}

// The vendor link window after an auto-reconcile, and its vendor lookup in the middle of a search.
void visitVendorLinks(HWND main, const std::string& folder)
{
    const DWORD self = GetCurrentProcessId();
    PostMessageA(main, WM_COMMAND, IDM_VENDOR_LINKS, 0);
    HWND window = waitForWorkWindow(main, "Maintain Vendor Link File", 10000);
    if (!window) {
        std::fprintf(stderr, "the vendor link window did not appear\n");
        return;
    }
    // At the main window's first size, as a user first sees it: it opens whole inside it.
    Sleep(700);
    HWND reconcile = GetDlgItem(window, IDB_VEN_AUTORECONCILE);
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDB_VEN_AUTORECONCILE, BN_CLICKED), reinterpret_cast<LPARAM>(reconcile));
    Sleep(1500);
    shoot(main, folder + "\\vendor-links.bmp");
    PostMessageA(window, WM_COMMAND, IDM_VEN_LOOKUP, 0);
    if (HWND lookup = waitForWindow("#32770", "Vendor Lookup", self, 10000)) {
        Sleep(500);
        SendMessageA(GetDlgItem(lookup, IDE_VENDOR_LOOKUP_SEARCH), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("B"));
        Sleep(700);
        shoot(lookup, folder + "\\vendor-lookup.bmp");
        PostMessageA(lookup, WM_COMMAND, IDCANCEL, 0);
        Sleep(300);
    }
    PostMessageA(window, WM_CLOSE, 0, 0);
    Sleep(500);
}

// Gives the first catalog items of the item link file the demo company's first item codes, and each
// manufacturer a vendor of its own, writing the private store as the link windows would.
int linkFirstItems(const std::string& data, std::size_t count)
{
    const std::string store = data + "\\PVData\\TRData";
    pond::db::Database links(pond::db::AliasFolders{store, store}, pond::db::installationStores().locationOf("PKatlexData"));
    const pond::tools::DemoCompany demo = pond::tools::generateDemoCompany();
    pond::db::LongRun run(links);
    pond::db::Table items(links, "KATLEX");
    items.setIndexFieldNames("katlexcode");
    items.open();
    int linked = 0;
    std::string firstCatalogCode;
    for (std::size_t i = 0; i < count && i < demo.items.size() && !items.eof(); ++i, items.next()) {
        if (i == 0)
            firstCatalogCode = items.field("katlexcode").asString();
        items.edit();
        items.field("itemcode").setString(demo.items[i].code);
        items.post();
        ++linked;
    }
    pond::db::Table makers(links, "traven");
    makers.open();
    for (std::size_t i = 0; i < demo.vendors.size() && !makers.eof(); ++i, makers.next()) {
        makers.edit();
        makers.field("TSvendor").setString(demo.vendors[i].code);
        makers.post();
    }
    run.commit();

    // The first linked item is bought in another unit than the catalog prices it in, as happens
    // when an item's PO unit was set by hand: the preview flags it.
    if (linked > 0) {
        pond::db::Table selection(links, "TRImport");
        selection.setIndexFieldNames("UPC");
        selection.open();
        selection.setKey();
        selection.field("UPC").setString(firstCatalogCode);
        const std::string catalogUnit = selection.gotoKey() ? selection.field("UOM").asString() : "";
        const std::string inventory = data + "\\RODEData";
        pond::db::Database host(pond::db::AliasFolders{inventory, inventory}, pond::db::installationStores().locationOf("PACData"));
        pond::db::Table hostItems(host, "itmmastr");
        hostItems.setIndexFieldNames("itemcode");
        hostItems.open();
        hostItems.setKey();
        hostItems.field("itemcode").setString(demo.items[0].code);
        if (hostItems.gotoKey()) {
            hostItems.edit();
            hostItems.field("defaultpouom").setString(catalogUnit == "E" ? "HUNDRED" : "EACH");
            hostItems.post();
        }
    }
    return linked;
}

// The day's update log, as the add-on names it.
std::string todaysLog()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::string folder = pond::hostenv::hostSystemDirectory();
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder + "Pondrick\\logs\\TU" + std::to_string(now.wDay) + std::to_string(now.wMonth) +
           std::to_string(now.wYear) + ".log";
}

// The most recent costs of the demo items the visit linked, one "code cost" a line.
std::string linkedItemCosts(const std::string& data, std::size_t count)
{
    const std::string folder = data + "\\RODEData";
    pond::db::Database inventory(pond::db::AliasFolders{folder, folder}, pond::db::installationStores().locationOf("PACData"));
    pond::db::Table items(inventory, "itmmastr");
    items.open();
    std::string costs;
    const pond::tools::DemoCompany demo = pond::tools::generateDemoCompany();
    for (std::size_t i = 0; i < count && i < demo.items.size(); ++i) {
        items.setKey();
        items.field("itemcode").setString(demo.items[i].code);
        if (items.gotoKey())
            costs += "  " + demo.items[i].code + "  " + items.field("mostrecentcost").asString() + "\n";
    }
    return costs;
}

// Waits, at most ten seconds, for a box just answered to go.
void waitUntilClosed(HWND box)
{
    for (int waited = 0; IsWindow(box) && waited < 10000; waited += 50)
        Sleep(50);
}

// "Undo last run" on the push just made: the question with its counts answered Yes, the completion box
// (send-to-poiv-undo.bmp), the lists it leaves, and the costs before and after it.
void undoThePush(HWND main, HWND panel, const std::string& folder, const std::string& data)
{
    const DWORD self = GetCurrentProcessId();
    std::printf("most recent costs after the push:\n%s", linkedItemCosts(data, 12).c_str());
    PostMessageA(GetDlgItem(panel, IDB_UNDO_LAST_RUN), BM_CLICK, 0, 0);
    HWND question = waitForWindow("#32770", nullptr, self, 10000);
    if (!question) {
        std::fprintf(stderr, "Undo last run asked nothing\n");
        return;
    }
    Sleep(300);
    const std::string asked = boxText(question);
    std::printf("message box: %s\n", asked.c_str());
    // Without a run to undo the box is a note, and the undo ends there.
    const bool isQuestion = asked.find("?\n") != std::string::npos || asked.find("? ") != std::string::npos;
    PostMessageA(question, WM_COMMAND, isQuestion ? IDYES : IDOK, 0);
    waitUntilClosed(question);
    if (!isQuestion)
        return;
    // What follows, each answered as it comes, however long the undo takes: a second question when
    // the run created rows (answered No: they are kept and listed), the completion box
    // (send-to-poiv-undo.bmp), then the lists the undo leaves, in a box of their own.
    bool completed = false;
    while (HWND box = waitForWindow("#32770", nullptr, self, completed ? 5000 : 60000)) {
        Sleep(300);
        if (HWND listing = GetDlgItem(box, IDE_UNDO_LISTING)) {
            char text[4096] = {};
            GetWindowTextA(listing, text, sizeof text);
            std::printf("what the undo left:\n%s\n", text);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            waitUntilClosed(box);
            break;
        }
        const std::string said = boxText(box);
        std::printf("message box: %s\n", said.c_str());
        const bool asks = said.find("?\n") != std::string::npos || said.find("? ") != std::string::npos ||
                          (!said.empty() && said.back() == '?');
        if (!asks) {
            shoot(main, folder + "\\send-to-poiv-undo.bmp");
            completed = true;
        }
        PostMessageA(box, WM_COMMAND, asks ? IDNO : IDOK, 0);
        waitUntilClosed(box);
    }
    std::printf("most recent costs after the undo:\n%s", linkedItemCosts(data, 12).c_str());
}

// "Send To &PO/IV" over the linked items: list prices into the most recent costs and the vendors' prices.
void pushPrices(HWND main, const std::string& folder, const std::string& data)
{
    const DWORD self = GetCurrentProcessId();
    // A box left by the steps before would be taken for the run's completion box.
    while (HWND box = waitForWindow("#32770", nullptr, self, 200)) {
        std::printf("message box: %s\n", boxText(box).c_str());
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        Sleep(300);
    }
    std::printf("linked %d catalog items to demo items\n", linkFirstItems(data, 12));
    // At the main window's first size: the window opens whole inside it, its run summary too.
    PostMessageA(main, WM_COMMAND, IDM_SEND_TO_POIV, 0);
    HWND client = FindWindowExA(main, nullptr, "MDIClient", nullptr);
    HWND window = nullptr;
    for (int waited = 0; !window && waited < 10000; waited += 100) {
        Sleep(100);
        window = FindWindowExA(client, nullptr, nullptr, "Send To PO/IV");
    }
    HWND panel = window ? FindWindowExA(window, nullptr, "#32770", nullptr) : nullptr;
    if (!panel) {
        std::fprintf(stderr, "the Send To PO/IV window did not appear\n");
        return;
    }
    Sleep(700);
    shoot(window, folder + "\\send-to-poiv.bmp");
    PostMessageA(GetDlgItem(panel, IDR_UPDATE_RG_FIRST + 1), BM_CLICK, 0, 0); // "Update Most Recent Cost"
    PostMessageA(GetDlgItem(panel, IDR_RG_VENDOR_FIRST + 1), BM_CLICK, 0, 0); // the list price for the vendor
    Sleep(300);
    // The preview first: the changes the push will make, the unit mismatch among them flagged.
    PostMessageA(GetDlgItem(panel, IDB_PREVIEW), BM_CLICK, 0, 0);
    if (HWND preview = waitForWindow("#32770", "Preview of the Price Update", self, 30000)) {
        Sleep(500);
        shoot(preview, folder + "\\send-to-poiv-preview.bmp");
        PostMessageA(preview, WM_COMMAND, IDCANCEL, 0);
        Sleep(300);
    } else {
        std::fprintf(stderr, "the preview did not appear\n");
    }
    PostMessageA(GetDlgItem(panel, IDB_UPDATE), BM_CLICK, 0, 0);
    // Update asks first, with the counts of what it will change.
    if (HWND question = waitForWindow("#32770", nullptr, self, 30000)) {
        Sleep(500);
        std::printf("message box: %s\n", boxText(question).c_str());
        shoot(main, folder + "\\send-to-poiv-confirm.bmp");
        PostMessageA(question, WM_COMMAND, IDYES, 0);
        for (int waited = 0; IsWindow(question) && waited < 10000; waited += 50)
            Sleep(50);
    }
    if (HWND box = waitForWindow("#32770", nullptr, self, 30000)) {
        Sleep(500);
        std::printf("message box: %s\n", boxText(box).c_str());
        shoot(main, folder + "\\send-to-poiv-done.bmp");
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        Sleep(500);
    }
    shoot(window, folder + "\\send-to-poiv-after.bmp");
    // The run's summary below the groups, read from the window as a screen reader would.
    char summary[2048] = {};
    GetWindowTextA(GetDlgItem(panel, IDE_SUMMARY), summary, sizeof summary);
    std::printf("run summary:\n%s\n", summary);
    shoot(window, folder + "\\send-to-poiv-summary.bmp");
    undoThePush(main, panel, folder, data);
    PostMessageA(GetDlgItem(panel, IDB_BITBTN1), BM_CLICK, 0, 0);
    for (int waited = 0; IsWindow(window) && waited < 10000; waited += 100)
        Sleep(100);
    const std::string log = todaysLog();
    std::printf("update log %s:\n", log.c_str());
    if (FILE* in = std::fopen(log.c_str(), "rb")) {
        char line[512];
        while (std::fgets(line, sizeof line, in))
            std::fputs(line, stdout);
        std::fclose(in);
    }
}

// Presses the left button on the middle of a list view's cell, as a person would.
void clickCell(HWND list, int row, const char* columnTitle)
{
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    const int columns = header ? static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    for (int column = 0; column < columns; ++column) {
        char title[64] = {};
        LVCOLUMNA info{};
        info.mask = LVCF_TEXT;
        info.pszText = title;
        info.cchTextMax = sizeof title;
        SendMessageA(list, LVM_GETCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info));
        if (std::string(title) != columnTitle)
            continue;
        RECT cell{};
        cell.top = column;
        cell.left = LVIR_BOUNDS;
        if (!SendMessageA(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell)))
            return;
        LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageA(list, WM_LBUTTONUP, 0, at);
        return;
    }
}

// The item link window on what the catalog link and the links made for the push left: the
// auto-reconcile run, and the catalog row of the first link open under it.
void visitItemLinks(HWND main, const std::string& folder)
{
    const DWORD self = GetCurrentProcessId();
    // A box left by the steps before would hold the window's commands in its own loop.
    while (HWND box = waitForWindow("#32770", nullptr, self, 200)) {
        std::printf("message box: %s\n", boxText(box).c_str());
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        Sleep(300);
    }
    // At the main window's first size, where the window opens whole.
    PostMessageA(main, WM_COMMAND, IDM_ITEM_LINKS, 0);
    HWND window = waitForWorkWindow(main, "Maintain Item Link File", 10000);
    if (!window) {
        std::fprintf(stderr, "the item link window did not appear\n");
        return;
    }
    Sleep(700);
    PostMessageA(window, WM_COMMAND, IDB_ITEMS_AUTORECONCILE, 0);
    Sleep(1500);
    clickCell(GetDlgItem(window, IDL_ITEMS_LINKS), 0, "Details");
    Sleep(1500);
    shoot(main, folder + "\\item-links.bmp");
    // "&Suggest Links" on the rows the auto-reconcile left: the dialog over the main window.
    PostMessageA(window, WM_COMMAND, IDB_ITEMS_SUGGEST, 0);
    // A note may come first (or instead: no suggestions); each is answered, and the dialog that
    // follows one is still shot and closed, so nothing modal is left open behind the visit.
    for (int boxes = 0; boxes < 3; ++boxes) {
        if (HWND suggestions = waitForWindow("#32770", "Suggested Item Links", self, 15000)) {
            Sleep(700);
            shoot(main, folder + "\\suggest-links.bmp");
            PostMessageA(suggestions, WM_COMMAND, IDCANCEL, 0);
            Sleep(300);
            break;
        }
        HWND box = waitForWindow("#32770", nullptr, self, 200);
        if (!box)
            break;
        std::printf("message box: %s\n", boxText(box).c_str());
        std::fflush(stdout);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        Sleep(300);
    }
    PostMessageA(window, WM_CLOSE, 0, 0);
    Sleep(500);
}

void visit(const std::string& folder, const std::string& data, bool linkOnly)
{
    const DWORD self = GetCurrentProcessId();
    HWND main = waitForMainWindow(self);
    if (!main) {
        std::fprintf(stderr, "the main window did not appear\n");
        return;
    }
    Sleep(700);
    shoot(main, folder + "\\main-window.bmp");
    PostMessageA(main, WM_COMMAND, IDM_ABOUT, 0);
    if (HWND about = waitForWindow("#32770", "About", self, 10000)) {
        Sleep(700);
        shoot(about, folder + "\\about-box.bmp");
        PostMessageA(about, WM_COMMAND, IDB_ABOUT_FINISH, 0);
        Sleep(300);
    }
    linkFromCatalog(main, folder);
    if (!linkOnly) {
        visitVendorLinks(main, folder);
        pushPrices(main, folder, data);
        visitItemLinks(main, folder);
    }
    std::fflush(stdout);
    PostMessageA(main, WM_CLOSE, 0, 0);
}

// --- the reliability suite's runs

void say(const char* what)
{
    std::printf("%s\n", what);
    std::fflush(stdout);
}

// Answers every message box of this process with OK, a question (Update's) with Yes, as the user
// who started the run would, printing its text, until `done` holds.
template <class Done>
void answerBoxesUntil(Done&& done)
{
    const DWORD self = GetCurrentProcessId();
    while (!done()) {
        if (HWND box = waitForWindow("#32770", nullptr, self, 1)) {
            std::printf("message box: %s\n", boxText(box).c_str());
            std::fflush(stdout);
            PostMessageA(box, WM_COMMAND, GetDlgItem(box, IDYES) ? IDYES : IDOK, 0);
            Sleep(300);
        }
        Sleep(50);
    }
}

// Sends a command to a window and answers the boxes it shows until the command has returned.
void command(HWND window, int id)
{
    std::atomic<bool> returned{false};
    std::thread sender([&] {
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        returned = true;
    });
    answerBoxesUntil([&] { return returned.load(); });
    sender.join();
}

// A step that did not happen ends the run at once: nothing is left waiting.
[[noreturn]] void fail(const char* what)
{
    std::printf("%s\n", what);
    std::fflush(stdout);
    ExitProcess(4);
}

HWND openPushWindow(HWND main, HWND& panel)
{
    const DWORD asked = GetTickCount();
    PostMessageA(main, WM_COMMAND, IDM_SEND_TO_POIV, 0);
    // A box shown while the window opens is answered (and printed) rather than waited behind.
    // The window shows before its panel of controls is made: both are waited for.
    HWND window = nullptr;
    answerBoxesUntil([&] {
        window = waitForWorkWindow(main, "Send To PO/IV", 100);
        panel = window ? FindWindowExA(window, nullptr, "#32770", nullptr) : nullptr;
        return panel || GetTickCount() - asked > 120000;
    });
    if (!panel)
        fail("the Send To PO/IV window did not appear");
    std::printf("Send To PO/IV opened in %lu ms\n", GetTickCount() - asked);
    return window;
}

void closeWorkWindow(HWND window, HWND finish)
{
    PostMessageA(finish ? finish : window, finish ? BM_CLICK : WM_CLOSE, 0, 0);
    answerBoxesUntil([&] { return !IsWindow(window); });
}

void pushRun(HWND main)
{
    HWND panel = nullptr;
    HWND window = openPushWindow(main, panel);
    SendMessageA(GetDlgItem(panel, IDR_UPDATE_RG_FIRST + 1), BM_CLICK, 0, 0); // "Update Most Recent Cost"
    SendMessageA(GetDlgItem(panel, IDR_RG_VENDOR_FIRST + 1), BM_CLICK, 0, 0); // the list price for the vendor
    say("started");
    command(panel, IDB_UPDATE);
    say("finished");
    closeWorkWindow(window, GetDlgItem(panel, IDB_BITBTN1));
}

void importRun(HWND main)
{
    const DWORD self = GetCurrentProcessId();
    PostMessageA(main, WM_COMMAND, IDM_OPEN_KATLEX, 0);
    HWND dialog = waitForWindow("#32770", "Open KATLEX", self, 20000);
    if (!dialog)
        fail("the industry dialog did not appear");
    say("started");
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    HWND catalog = waitForCatalogWindow("Katlex", self, 60000);
    if (!catalog)
        fail("the catalog application did not appear");
    DWORD catalogProcessId = 0;
    GetWindowThreadProcessId(catalog, &catalogProcessId);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, catalogProcessId);
    // The scripted catalog application sends at once and ends when the add-on has answered.
    answerBoxesUntil([&] { return !process || WaitForSingleObject(process, 0) == WAIT_OBJECT_0; });
    if (process)
        CloseHandle(process);
    say("finished");
}

void itemLinkRun(HWND main, int button)
{
    PostMessageA(main, WM_COMMAND, IDM_ITEM_LINKS, 0);
    HWND window = waitForWorkWindow(main, "Maintain Item Link File", 120000);
    if (!window)
        fail("the item link window did not appear");
    say("started");
    command(window, button);
    say("finished");
    closeWorkWindow(window, nullptr);
}

void runWorkload(const std::string& workload)
{
    HWND main = waitForMainWindow(GetCurrentProcessId());
    if (!main)
        fail("the main window did not appear");
    if (workload == "start") {
        HWND panel = nullptr;
        HWND window = openPushWindow(main, panel);
        closeWorkWindow(window, GetDlgItem(panel, IDB_BITBTN1));
        say("finished");
    } else if (workload == "push") {
        pushRun(main);
    } else if (workload == "import") {
        importRun(main);
    } else if (workload == "fill") {
        itemLinkRun(main, IDB_ITEMS_UPC);
    } else if (workload == "reconcile") {
        itemLinkRun(main, IDB_ITEMS_AUTORECONCILE);
    } else {
        fail("unknown run");
    }
    PostMessageA(main, WM_CLOSE, 0, 0);
    answerBoxesUntil([&] { return !IsWindow(main); });
}

// Closes each of `count` main windows in turn once it shows.
void closeMainWindows(int count)
{
    const DWORD self = GetCurrentProcessId();
    for (int i = 0; i < count; ++i) {
        HWND main = waitForMainWindow(self);
        if (!main)
            return;
        PostMessageA(main, WM_CLOSE, 0, 0);
        while (IsWindow(main))
            Sleep(50);
    }
}

// A class of the unloaded library that is still registered would keep its freed window procedure.
bool classesLeftBehind(HMODULE unloaded)
{
    WNDCLASSEXA found{};
    found.cbSize = sizeof found;
    return GetClassInfoExA(unloaded, "Pondrick.MdiFrame", &found) != FALSE;
}

} // namespace

int main(int argc, char** argv)
{
    const auto arguments = pond::tools::readSignOnArguments(argc, argv, {"--dll", "--screenshots", "--visit", "--calls", "--run"});
    if (!arguments) {
        std::fprintf(stderr, "usage: pondrick-launch --data <folder> --user <id> [--dll <path>] [--screenshots <folder>]\n");
        return 2;
    }
    const std::string& data = arguments->data;
    const std::string& user = arguments->user;
    auto option = [&](const char* name, const char* fallback) {
        auto found = arguments->options.find(name);
        return found == arguments->options.end() ? std::string(fallback) : found->second;
    };
    const std::string dll = option("--dll", "Pondrick.dll");
    const std::string screenshots = option("--screenshots", "");
    const int calls = std::atoi(option("--calls", "1").c_str());
    std::string password = pond::tools::readPassword();
    // The visit writes the private store where the add-on finds it: on the server when the
    // installation's store setting puts it there.
    try {
        pond::db::odbc::useServerBackend();
        pond::data::readStoreSetting(password);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "store setting: %s\n", error.what());
    }

    std::thread visitor;
    const std::string workload = option("--run", "");
    if (!workload.empty())
        visitor = std::thread(runWorkload, workload);
    else if (!screenshots.empty())
        visitor = std::thread(visit, screenshots, data, option("--visit", "all") == "link");
    else if (calls > 1)
        visitor = std::thread(closeMainWindows, calls);
    int result = 0;
    for (int call = 0; call < calls && result == 0; ++call) {
        pond::win::Library addOn = pond::win::Library::load(dll);
        if (!addOn) {
            std::fprintf(stderr, "cannot load %s (error %lu)\n", dll.c_str(), GetLastError());
            result = 1;
            break;
        }
        auto* show = addOn.find<ShowKatlex>("show_katlex");
        if (!show) {
            std::fprintf(stderr, "%s has no export show_katlex\n", dll.c_str());
            result = 1;
            break;
        }
        show(nullptr, data.c_str(), user.c_str(), password.c_str());
        HMODULE module = addOn.get();
        addOn.unload();
        if (calls > 1 && classesLeftBehind(module)) {
            std::fprintf(stderr, "the add-on's window classes are still registered after it was unloaded\n");
            result = 3;
        }
    }
    SecureZeroMemory(password.data(), password.size());
    if (visitor.joinable())
        visitor.join();
    return result;
}
