#pragma once
// Tven: the "Maintain Vendor Link File" window, where each catalog manufacturer is given the host
// vendor that stands for it: by dragging a host vendor onto the link row, by the Vendor Lookup from
// the row's vendor cell, by typing the code, or by the vendor auto-reconcile. An MDI child that frees
// itself when closed; it keeps its own copy of the host vendors, taken when it opens.
//
// Split by concern: Uven.cpp creation, layout, closing and help; UvenRuns.cpp the auto-reconcile and
// emptying the link file; UvenDrag.cpp drag and drop and the vendor lookup; UvenSuggest.cpp "&Suggest
// Links" and the undo of its accepts.
#include "data/DataModule.h"
#include "linkwindows/common/SuggestionReview.h"
#include "linkwindows/suggest/LinkSuggestions.h"
#include "linkwindows/vendors/VendorListModel.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Mdi.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/Navigator.h"
#include "platform/ui/grid/TableModel.h"

#include <functional>
#include <memory>
#include <string>

namespace pond::links {

// What the window needs from the application around it.
struct VendorLinksContext {
    bool vendorCaps = false;                       // the host writes vendor codes in capitals
    std::function<void(HWND)> savePlacement;       // remembers where the window was when it closed
};

class Tven : public ui::MdiChild {
public:
    // Creates the window in `frame` (FormCreate): raises when a dataset it needs cannot be opened.
    static Tven& open(ui::MdiFrame& frame, data::TDMKATLEX& dm, VendorLinksContext context);

    // The handlers, also for tests that drive the window.
    void finishcloseClick();
    void btnHelpClick();
    void autoreconcileClick();
    void venlookDropDown();
    void deleteallClick();
    // A host vendor dragged from the vendor grid and dropped on the current link row.
    void wwDBGrid1DragDrop();
    // "&Suggest Links": host vendors for the manufacturers without one, in their dialog; the accepts
    // made there are undone, newest first, by undoAcceptClick until the window closes.
    void suggestClick();
    void undoAcceptClick();
    // Makes the suggestions; the engine unless a test sets another.
    std::function<SuggestionRun(const SuggestionRejections&)> suggestLinks;

    ui::grid::DataGrid& wwDBGrid1() { return linkGrid_; }  // the vendor link grid
    ui::grid::DataGrid& wwDBGrid2() { return vendorGrid_; } // the host vendor grid
    ui::grid::Navigator& linkNavigator() { return linkNavigator_; }
    ui::grid::Navigator& vendorNavigator() { return vendorNavigator_; }
    ui::ProgressGauge& progress() { return progress_; }
    HWND autoreconcile() const { return autoreconcile_; }
    HWND suggest() const { return suggest_; }
    HWND toolTip() const { return toolTip_; }
    data::TClientDataSet& Cdsven() { return Cdsven_; }

    static constexpr const char* kCaption = "Maintain Vendor Link File";
    static constexpr const char* kAutoReconcileHint =
        "The program will try to automatically match up vendor code with Timberline Vendors first by vendor ID then "
        "by vendor description from the Mfr Name in Katlex";

protected:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    Tven(data::TDMKATLEX& dm, VendorLinksContext context);
    ~Tven() override;
    void FormCreate(ui::MdiFrame& frame);
    void createControls();
    void setUpLayout();
    void layout();
    void FormClose();
    void registerCommands();
    void showLinkMenu(POINT screen);

    data::TDMKATLEX& dm_;
    VendorLinksContext context_;
    data::TDataSetProvider Dspven_;
    data::TClientDataSet Cdsven_{"Dspven", Dspven_};
    VendorListModel vendorModel_{Cdsven_};
    std::unique_ptr<ui::grid::TableModel> linkModel_;
    ui::grid::DataGrid vendorGrid_, linkGrid_;
    ui::grid::Navigator vendorNavigator_, linkNavigator_;
    ui::ProgressGauge progress_;
    AcceptedLinks accepted_; // the accepted suggestions, for their undo
    RejectedSuggestions rejections_{*dm_.trreject, "V"}; // manufacturers in the table of rejections
    HWND autoreconcile_ = nullptr, suggest_ = nullptr, finish_ = nullptr, help_ = nullptr, toolTip_ = nullptr;
    HFONT font_ = nullptr; // we don't own it: the system's dialog font
    ui::AnchorLayout anchors_;
};

// The window while it is open, or nullptr.
extern Tven* ven;

} // namespace pond::links
