#pragma once
// TVendorLookup: the "Vendor Lookup" dialog, where the user finds a host vendor by typing the
// beginning of its code or name. It works on the data module's vendor copy, whose order and current
// row it changes and leaves so: after OK, the copy's current vendor is the one chosen. The order the
// user picks is kept in the registry for the next time.
#include "data/VendorCopy.h"
#include "linkwindows/vendors/VendorListModel.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/grid/DataGrid.h"

#include <optional>
#include <string>

namespace pond::links {

class TVendorLookup : public ui::Dialog {
public:
    // `vendorCaps`: the host writes vendor codes in capitals, so the search box turns text to capitals.
    TVendorLookup(data::TClientDataSet& vendors, bool vendorCaps);
    ~TVendorLookup() override;

    // Shows the dialog over `owner`: the chosen vendor's code, or nothing after Cancel, Escape or F3.
    static std::optional<std::string> choose(data::TClientDataSet& vendors, bool vendorCaps, HWND owner);

    // The handlers, also for tests that drive the dialog.
    void editChange();
    void IndexCMBChange();
    void OKBtnClick();
    // What the search compares: "VENDOR", "VNAME" or "vendor".
    const std::string& venindex() const { return venindex_; }
    ui::grid::DataGrid& VenGrid() { return grid_; }

    // The registry key and value of the stored search order.
    static constexpr const char* kOrderKey = "Software\\Norvane\\Dialogs\\VendorList";
    static constexpr const char* kOrderValue = "Sort";

protected:
    void onInit() override;
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    enum class Order { ByCode, ByName };
    void FormShow();
    void setColumns(Order order);
    void order(Order order);
    // The keys the dialog sees before the focused control; true when it took the key.
    bool FormKeyDown(UINT key);
    bool FormKeyUp(UINT key);
    static LRESULT CALLBACK keyPreview(int code, WPARAM wParam, LPARAM lParam);

    data::TClientDataSet& vendors_;
    bool vendorCaps_;
    VendorListModel model_;
    ui::grid::DataGrid grid_;
    std::string venindex_ = "VENDOR";
    HHOOK keyHook_ = nullptr;
};

// The dialog while it is shown, or nullptr.
extern TVendorLookup* VendorLookup;

} // namespace pond::links
