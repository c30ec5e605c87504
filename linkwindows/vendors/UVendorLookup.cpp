/*
 * Runs the modal dialog in which the user finds a vendor by typing, over a client data set the
 * caller lends. The current row of that data set is the selection: the arrow keys move it, and
 * choose() reads the code from it after OK. venindex_ holds the field the search compares, which
 * is kept apart from the order the list is sorted in. A message hook offers keys to the form
 * first; it finds the dialog through the global VendorLookup, which is set from onInit until the
 * window is destroyed.
 */
#include "linkwindows/vendors/UVendorLookup.h"

#include "data/Supplier.h"
#include "linkwindows/vendors/UVendorLookupRes.h"
#include "linkwindows/vendors/VendorSearch.h"
#include "platform/core/Text.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Module.h"
#include "platform/win/Registry.h"
#include "resources/help/HelpIds.h"

#include <commctrl.h>

namespace pond::links {

TVendorLookup* VendorLookup = nullptr;

namespace {

std::string windowText(HWND window)
{
    // One character more than the length leaves room for the closing null; the second resize cuts
    // the text to the characters copied.
    std::string text(static_cast<size_t>(GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// IndexCMBKeyPress: the order is changed only by picking from the combo's list, never by typing.
LRESULT CALLBACK refuseTyping(HWND combo, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    // Only characters are swallowed; arrow keys arrive as WM_KEYDOWN and can still change the
    // selection.
    if (message == WM_CHAR)
        return 0;
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(combo, &refuseTyping, 1);
    return DefSubclassProc(combo, message, wParam, lParam);
}

} // namespace

TVendorLookup::TVendorLookup(data::TClientDataSet& vendors, bool vendorCaps)
    : ui::Dialog(IDD_VENDOR_LOOKUP), vendors_(vendors), vendorCaps_(vendorCaps), model_(vendors)
{
    commands_.on(IDE_VENDOR_LOOKUP_SEARCH, EN_CHANGE, [this] { editChange(); });
    commands_.on(IDC_VENDOR_LOOKUP_ORDER, CBN_SELCHANGE, [this] { IndexCMBChange(); });
    commands_.on(IDOK, [this] { OKBtnClick(); });
}

TVendorLookup::~TVendorLookup()
{
    if (keyHook_)
        UnhookWindowsHookEx(keyHook_);
    if (VendorLookup == this)
        VendorLookup = nullptr;
}

std::optional<std::string> TVendorLookup::choose(data::TClientDataSet& vendors, bool vendorCaps, HWND owner)
{
    TVendorLookup lookup(vendors, vendorCaps);
    // An empty list has no current row, so OK on it gives nothing, as Cancel does. The caller's
    // data set keeps the row and the order the dialog left it in.
    if (lookup.runModal(owner) != IDOK || !vendors.current())
        return std::nullopt;
    return vendors.current()->VENDOR;
}

void TVendorLookup::onInit()
{
    using ui::scaled;
    // Must be set before the hook is installed, since keyPreview passes every key on while this is
    // null.
    VendorLookup = this;
    SetWindowContextHelpId(hwnd(), IDH_VENDOR_LOOKUP);
    setClientSize(300, 366);
    auto place = [&](int id, int left, int top, int width, int height) {
        MoveWindow(item(id), scaled(left), scaled(top), scaled(width), scaled(height), TRUE);
    };
    place(IDT_VENDOR_LOOKUP_SEARCH_FOR, 8, 8, 120, 16);
    place(IDE_VENDOR_LOOKUP_SEARCH, 8, 26, 284, 22);
    grid_.create(hwnd(), IDL_VENDOR_LOOKUP_GRID, RECT{scaled(8), scaled(56), scaled(292), scaled(282)});
    // In the Tab order right after the search box.
    SetWindowPos(grid_.hwnd(), item(IDE_VENDOR_LOOKUP_SEARCH), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    place(IDT_VENDOR_LOOKUP_SEARCH_BY, 8, 290, 120, 16);
    place(IDC_VENDOR_LOOKUP_ORDER, 8, 308, 140, 120);
    place(IDOK, 136, 334, 75, 25);
    place(IDCANCEL, 217, 334, 75, 25);

    // FormCreate: the host's vendor codes in capitals make the search box type capitals.
    if (vendorCaps_) {
        HWND search = item(IDE_VENDOR_LOOKUP_SEARCH);
        SetWindowLongA(search, GWL_STYLE, GetWindowLongA(search, GWL_STYLE) | ES_UPPERCASE);
    }
    SetWindowSubclass(item(IDC_VENDOR_LOOKUP_ORDER), &refuseTyping, 1, 0);
    grid_.setReadOnly(true);
    grid_.setModel(&model_);
    grid_.onDoubleClick = [this](ui::grid::DataGrid&) { OKBtnClick(); };
    // The form sees every key before the focused control.
    keyHook_ = SetWindowsHookExA(WH_MSGFILTER, &TVendorLookup::keyPreview, nullptr, GetCurrentThreadId());
    FormShow();
    SetFocus(item(IDE_VENDOR_LOOKUP_SEARCH));
}

void TVendorLookup::FormShow()
{
    HWND combo = item(IDC_VENDOR_LOOKUP_ORDER);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (const char* entry : {"Name", "Code"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    // No entry is shown as picked, whatever order is stored; setting the selection by message
    // sends no CBN_SELCHANGE.
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    setColumns(Order::ByCode);
    // A missing value reads as 0, the order by code; anything else but 0 means by name.
    std::string stored = win::RegistryKey::openCurrentUser(kOrderKey).readString(kOrderValue).value_or("0");
    vendors_.setIndexFieldNames(stored == "0" ? "VENDOR" : "VNAME");
    // The stored order sets only the list's order: the search compares codes until the user picks "Name".
    venindex_ = "VENDOR";
    vendors_.first();
}

void TVendorLookup::setColumns(Order order)
{
    auto column = [](const char* field, int width, const char* title) {
        ui::grid::Column made;
        made.field = field;
        made.width = width;
        made.title = title;
        made.readOnly = true;
        return made;
    };
    ui::grid::Column code = column("VENDOR", 10, "Vendor"), name = column("VNAME", 30, "Vendor Name");
    // The list's first rows size its columns: the longest code and name, wherever they stand, are
    // shown whole too. Numeric codes are right-aligned with blanks, which count for little.
    auto keepLonger = [](std::string& kept, const std::string& text) {
        // Lengths are compared without padding, but the text is kept with it: a code of 7 digits
        // beats one of 3 digits padded with blanks to 10.
        if (data::trimmed(text).size() > data::trimmed(kept).size())
            kept = text;
    };
    for (const data::TClientDataSet::Row& row : vendors_.rows()) {
        keepLonger(code.widest, row.VENDOR);
        keepLonger(name.widest, row.VNAME);
    }
    if (order == Order::ByCode)
        grid_.setColumns({code, name});
    else
        grid_.setColumns({name, code});
}

// Changes columns, sorting, search field and stored choice together, so that they agree from here
// on; just after FormShow with a stored name order they do not.
void TVendorLookup::order(Order order)
{
    setColumns(order);
    vendors_.setIndexFieldNames(order == Order::ByCode ? "VENDOR" : "VNAME");
    venindex_ = order == Order::ByCode ? "VENDOR" : "VNAME";
    win::RegistryKey::createCurrentUser(kOrderKey).writeString(kOrderValue, order == Order::ByCode ? "0" : "1");
}

void TVendorLookup::editChange() { searchVendor(vendors_, venindex_, windowText(item(IDE_VENDOR_LOOKUP_SEARCH))); }

void TVendorLookup::IndexCMBChange()
{
    const std::string picked = lowerCase(windowText(item(IDC_VENDOR_LOOKUP_ORDER)));
    if (picked == "code")
        order(Order::ByCode);
    else if (picked == "name")
        order(Order::ByName);
    else if (picked.empty())
        venindex_ = "vendor";
    SetFocus(item(IDE_VENDOR_LOOKUP_SEARCH));
}

void TVendorLookup::OKBtnClick() { end(IDOK); }

INT_PTR TVendorLookup::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        // FormClose, FormDestroy: the grid lets go of the copy before the dialog goes.
        if (keyHook_) {
            UnhookWindowsHookEx(keyHook_);
            // Cleared as well, or the destructor would unhook a second time.
            keyHook_ = nullptr;
        }
        grid_.setModel(nullptr);
        VendorLookup = nullptr;
    }
    return FALSE;
}

// Returns true when the key is used up here. While the grid has the focus these keys are left to
// it; otherwise the arrows move the current row and the focus stays where it is.
bool TVendorLookup::FormKeyDown(UINT key)
{
    const bool gridFocused = GetFocus() == grid_.hwnd();
    switch (key) {
    case VK_UP:
    case VK_DOWN:
        if (gridFocused)
            return false;
        vendors_.moveBy(key == VK_UP ? -1 : 1);
        return true;
    case VK_PRIOR:
    case VK_NEXT:
        if (gridFocused)
            return false;
        // The grid pages through the list itself once it has the focus.
        SetFocus(grid_.hwnd());
        // Sent straight to the grid's window procedure, this key does not pass through the message
        // filter hook again; the original message, addressed to another control, is dropped by
        // returning true.
        SendMessageA(grid_.hwnd(), WM_KEYDOWN, key, 0);
        return true;
    }
    return false;
}

bool TVendorLookup::FormKeyUp(UINT key)
{
    if (key != VK_F3)
        return false;
    end(IDCANCEL);
    return true;
}

// A nonzero result makes the dialog loop drop the message; whatever is not taken goes to the next
// hook. Only messages for the dialog or a window inside it are looked at, so another dialog opened
// over it keeps its keys.
LRESULT CALLBACK TVendorLookup::keyPreview(int code, WPARAM wParam, LPARAM lParam)
{
    TVendorLookup* self = VendorLookup;
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    bool taken = false;
    if (code == MSGF_DIALOGBOX && self && msg && self->hwnd() &&
        (msg->hwnd == self->hwnd() || IsChild(self->hwnd(), msg->hwnd))) {
        ui::guarded([&] {
            if (msg->message == WM_KEYDOWN)
                taken = self->FormKeyDown(static_cast<UINT>(msg->wParam));
            else if (msg->message == WM_KEYUP)
                taken = self->FormKeyUp(static_cast<UINT>(msg->wParam));
        });
    }
    if (taken)
        return 1;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace pond::links
