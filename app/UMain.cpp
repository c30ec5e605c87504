#include "UMain.h"

#include "app/DataModuleStart.h"
#include "app/FirstRun.h"
#include "app/Session.h"
#include "app/UAbout.h"
#include "app/Uindustry.h"
#include "app/Uutils.h"
#include "link/Capture.h"
#include "linkwindows/vendors/Uven.h"
#include "link/SelectionImport.h"
#include "linkwindows/items/Uitems.h"
#include "data/DataModule.h"
#include "hostenv/HostKey.h"
#include "platform/core/Errors.h"
#include "platform/core/Messages.h"
#include "platform/core/ScopeGuard.h"
#include "platform/ui/ActivationContext.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/HelpRouter.h"
#include "platform/ui/Module.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Gdi.h"
#include "platform/win/Locale.h"
#include "platform/win/Registry.h"
#include "resources/resource.h"

namespace pond::app {

// Set at the start of the constructor and cleared when it fails, in the destructor and after a
// fault. createDataModule() reads SYSDir through it, so it must be set by then.
TMain1* Main1 = nullptr;

namespace {

// Prices in the selection are read in the user's number format, or else as written with a point.
link::NumberConversion userNumber() { return link::userFormatNumber(win::userDecimalSeparator()); }

// The host names a company by its data folder: the folder's own name, or the host's company name
// where the host gives one.
std::string companyFolderName(const std::string& dataLocation)
{
    std::string folder = dataLocation;
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/' || folder.back() == ' '))
        folder.pop_back();
    size_t slash = folder.find_last_of("\\/:");
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

} // namespace

TMain1::TMain1()
{
    Main1 = this;
    registerCommands();
    // Every box of the add-on carries the title of its main window.
    setApplicationTitle(kMainCaption);
    try {
        // What the form definition holds: menu, status bar, font, size, placement.
        HMENU menu = LoadMenuA(ui::moduleInstance(), MAKEINTRESOURCEA(IDR_MAINMENU));
        RECT work;
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        const int width = ui::scaled(746), height = ui::scaled(482);
        RECT bounds{work.left + (work.right - work.left - width) / 2, work.top + (work.bottom - work.top - height) / 2,
                    0, 0};
        bounds.right = bounds.left + width;
        bounds.bottom = bounds.top + height;
        createFrame(kMainCaption, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_THICKFRAME, bounds,
                    menu);
        SetWindowLongA(hwnd(), GWL_EXSTYLE, GetWindowLongA(hwnd(), GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
        setContextHelpId(IDH_OVERVIEW);
        font_ = win::createFont("MS Sans Serif", 8);
        SB1.create(hwnd(), 19);
        SendMessageA(SB1.hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
        TS1.setAccessCode(sessionAccessCode());
        TS1.setLoadTsSession(false);

        links = link::LinkMessages::registerAll();
        LoadSysDir();
        try {
            if (privateStoreMissing(session().Datalocation))
                copynewfiles();
        } catch (const std::exception& e) {
            throw Error(std::string("The add-on's data files could not be created: ") + e.what());
        }
    } catch (...) {
        Main1 = nullptr;
        throw;
    }
}

TMain1::~TMain1()
{
    if (Main1 == this)
        Main1 = nullptr;
    if (hwnd())
        DestroyWindow(hwnd());
}

std::string TMain1::companyShown() const
{
    std::string name = TS1.getcompanydetails().CompanyName;
    return name.empty() ? companyFolderName(session().Datalocation) : name;
}

void TMain1::LoadSysDir()
{
    SYSDir = hostenv::hostSystemDirectory();
    if (SYSDir.empty())
        hostenv::showHostNotInstalled();
    ui::helpRouter().setHelpFile(AddBackSlash(SYSDir) + "WINHELP\\Pond.chm");
}

void TMain1::copynewfiles() { layDownPrivateStore({session().Datalocation, SYSDir}); }

void TMain1::FormCreate()
{
    products.nFound = 0;
    TS1.setPassword(session().tspassword());
    TS1.setId(session().TsUserid);
    TS1.setPathToData(session().Datalocation);
    TS1.Load();
    session().sysshared = hostenv::hostSharedDirectory();
    SB1.setPanels({"Company: " + companyShown(), "User: " + session().TsUserid});
    ui::guarded([] { createDataModule(); });
}

void TMain1::requireNoChildWindows()
{
    std::vector<HWND> open = children();
    if (open.empty())
        return;
    // The window in the way comes to the front, restored if it was minimised, so the user sees
    // which one to close once the message is read.
    if (IsIconic(open.front()))
        SendMessageA(client(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(open.front()), 0);
    SendMessageA(client(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(open.front()), 0);
    BringWindowToTop(open.front());
    throw Error("You must close all other forms first");
}

void TMain1::Open1Click()
{
    requireNoChildWindows();
    HWND owner = hwnd();
    link::GetINIData(
        products, [owner](const std::vector<std::string>& items) { return Tindustry::choose(items, owner); }, links,
        owner);
}

// Posted, not sent, so the menu command returns before the window goes. Closing then takes the
// same path as the close box, FormCloseQuery included.
void TMain1::Exit1Click() { PostMessageA(hwnd(), WM_CLOSE, 0, 0); }

void TMain1::updateitmasterClick()
{
    requireNoChildWindows();
    if (!data::DMKATLEX)
        throw Error("The item link file cannot be shown: the add-on's data files are not open");
    links::Titems::open(*this, *data::DMKATLEX, {positiononload, positiononclose});
}

void TMain1::vendetailsClick()
{
    requireNoChildWindows();
    if (!data::DMKATLEX)
        throw Error("The vendor link file cannot be opened: the add-on's data files are not open");
    links::VendorLinksContext context;
    context.vendorCaps = TS1.GetCapitals().VendorCaps;
    context.savePlacement = [](HWND window) { positiononclose(window, "ven"); };
    links::Tven::open(*this, *data::DMKATLEX, std::move(context));
}

void TMain1::importitmClick()
{
    requireNoChildWindows();
    runkatlex();
}

pricepush::TItemImport& TMain1::runkatlex()
{
    pricepush::ItemImportContext context;
    context.systemFolder = systemFolder();
    context.userId = session().TsUserid;
    context.companyName = TS1.getcompanydetails().CompanyName;
    context.dataLocation = session().Datalocation;
    context.savePlacement = [](HWND window) { positiononclose(window, "ItemImport"); };
    context.enableFrameCommands = [this](bool enabled) { enableCommands(enabled); };
    return pricepush::openItemImport(*this, std::move(context));
}

void TMain1::openUpdateWindow() { runkatlex().UpdateMode = true; }

void TMain1::Contents1Click() { ExecuteFile(TS1.SystemDir() + "\\Winhelp\\Pond.chm", hwnd()); }

void TMain1::About1Click()
{
    TAbout about;
    about.runModal(hwnd());
}

// Refuses by raising: in the WM_CLOSE case the exception skips DestroyWindow, so the frame stays
// open.
void TMain1::FormCloseQuery()
{
    if (childCount() > 0)
        throw Error("You still have active windows open. Please close them before exiting");
}

void TMain1::enableCommands(bool enabled)
{
    HMENU menu = GetMenu(hwnd());
    const int items = menu ? GetMenuItemCount(menu) : 0;
    for (int i = 0; i < items; ++i)
        EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
    DrawMenuBar(hwnd());
}

void TMain1::registerCommands()
{
    // A command that reaches the window during a run all the same (a key, a message) is dropped: its
    // box or dialog would hold the run's batch open.
    auto unlessRunning = [this](void (TMain1::*click)()) {
        return [this, click] {
            if (!pricepush::pushRunning())
                (this->*click)();
        };
    };
    commands_.on(IDM_OPEN_KATLEX, unlessRunning(&TMain1::Open1Click));
    commands_.on(IDM_EXIT, unlessRunning(&TMain1::Exit1Click));
    commands_.on(IDM_ITEM_LINKS, unlessRunning(&TMain1::updateitmasterClick));
    commands_.on(IDM_VENDOR_LINKS, unlessRunning(&TMain1::vendetailsClick));
    commands_.on(IDM_SEND_TO_POIV, unlessRunning(&TMain1::importitmClick));
    commands_.on(IDM_APPLY_UPDATES, unlessRunning(&TMain1::updatesClick));
    commands_.on(IDM_HELP_CONTENTS, unlessRunning(&TMain1::Contents1Click));
    commands_.on(IDM_ABOUT, unlessRunning(&TMain1::About1Click));
}

// Takes the status bar's height off the bottom so that child windows do not lie under it. Until
// SB1 exists, the frame's own area is returned unchanged.
RECT TMain1::clientArea()
{
    RECT area = MdiFrame::clientArea();
    if (SB1.hwnd())
        area.bottom -= SB1.height();
    return area;
}

namespace {

std::string errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SilentAbort&) {
        return "";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "";
    }
}

// The kind the backends gave an error; none for anything that is not one of ours.
ErrorKind errorKind(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.kind();
    } catch (...) {
        return ErrorKind::other;
    }
}

// One selection gets one box. The capture that follows a failed import mostly fails for the same
// reason (a full disk, a store that cannot be written): the import's error then says all; otherwise
// the capture's is added to it. A silent abort on either side counts as no text.
std::exception_ptr joinedErrors(const std::exception_ptr& import, const std::exception_ptr& capture)
{
    std::string text = errorText(import), also = errorText(capture);
    if (text.empty())
        return capture;
    while (!also.empty() && also.back() == '.')
        also.pop_back();
    if (also.empty() || sameCause(errorKind(import), errorKind(capture)))
        return import;
    return std::make_exception_ptr(Error(text + "\r\n\r\nThe catalog links were not brought up to date either: " + also));
}

} // namespace

bool TMain1::Import()
{
    if (!data::DMKATLEX) {
        win::ClipboardSession(hwnd()).empty();
        throw Error("The catalog selection cannot be received: the add-on's data files are not open");
    }
    data::TDMKATLEX& dm = *data::DMKATLEX;
    // A private store that cannot be reached is one error, not one from the import and one from
    // the capture.
    if (!dm.ptrdata.connected()) {
        try {
            dm.ptrdata.connect();
        } catch (const std::exception& e) {
            win::ClipboardSession(hwnd()).empty();
            throw Error(std::string("The catalog selection cannot be received: the add-on's data files are not "
                                    "open (") + e.what() + ")");
        }
    }
    std::exception_ptr importError, captureError;
    {
        win::ClipboardSession clipboard(hwnd());
        if (clipboard.holds(links.CF_MyFormat)) {
            if (HANDLE memory = clipboard.data(links.CF_MyFormat)) {
                win::GlobalLock lock(memory);
                if (lock) {
                    // A long selection says how far it has got.
                    auto progress = [this](std::size_t stored) {
                        if (stored % 5000 == 0) {
                            SB1.setText("Importing the catalog selection: " + std::to_string(stored) + " items");
                            UpdateWindow(SB1.hwnd());
                        }
                    };
                    // Whatever ends the import (out of memory included), the capture and the
                    // clipboard's clean-up below still run.
                    try {
                        link::ImportResult imported = link::importSelection(lock.bytes(), dm, userNumber(), progress);
                        if (imported.error)
                            throw Error(*imported.error, imported.errorKind);
                    } catch (...) {
                        importError = std::current_exception();
                    }
                    SB1.setText("");
                }
            }
            // The capture runs after every selection, also one whose import stopped with an error.
            try {
                link::Capture(dm, [this] { processPendingMessages(); }).run();
            } catch (...) {
                captureError = std::current_exception();
            }
        }
    }
    // Emptied after every link, whether or not it brought a selection.
    win::ClipboardSession(hwnd()).empty();
    if (importError && captureError)
        importError = joinedErrors(importError, captureError);
    else if (captureError)
        importError = captureError;
    return !importError || ui::guarded([&] { std::rethrow_exception(importError); });
}

LRESULT TMain1::onLinkPerformed()
{
    // A selection arriving while Send To PO/IV lets messages through during its run would rewrite
    // the rows the run walks: it is refused, and the catalog application may send it again.
    if (pricepush::pushRunning())
        return 0;
    // Kept apart from guarded's own result, because Import can also return false without raising.
    bool completed = false;
    ui::guarded([&] { completed = Import(); });
    if (!completed)
        return 0; // the catalog application's send call then returns 0
    // Frees the sender from its waiting send call before the broadcast, which could otherwise wait
    // on a window that is itself waiting for this reply. After this, the 1 returned below no
    // longer matters to a sender in another thread.
    ReplyMessage(1);
    link::broadcastLinkMessage(links.WM_Link_Cancelled, hwnd());
    processPendingMessages();
    return 1;
}

LRESULT TMain1::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (links.WM_Link_Performed != 0 && message == links.WM_Link_Performed) {
        MdiFrame::onMessage(message, wParam, lParam);
        return onLinkPerformed();
    }
    switch (message) {
    case WM_SIZE:
        SB1.layOut();
        break;
    case WM_SYSCOMMAND:
        // The menu bar's loop (greyed as it is) and the frame's move and size loops would hold a
        // running push's batch open as a box would.
        if (pricepush::pushRunning() && pricepush::blocksDuringRun(wParam))
            return 0;
        break;
    case WM_CLOSE:
        FormCloseQuery();
        DestroyWindow(hwnd());
        return 0;
    }
    return MdiFrame::onMessage(message, wParam, lParam);
}

void runMainWindow()
{
    hostenv::resetHostNotInstalledNotice();
    auto dataModule = onScopeExit([] { freeDataModule(); });
    TMain1 main;
    ui::guarded([&] { main.FormCreate(); });
    ShowWindow(main.hwnd(), SW_SHOWNORMAL);
    UpdateWindow(main.hwnd());
    main.runMessageLoop();
}

} // namespace pond::app
