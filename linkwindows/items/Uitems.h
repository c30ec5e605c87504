#pragma once
// Titems: the item link maintenance window, an MDI child of the main window. The left grid lists the
// host's items, the right grid the item link file; an item code reaches a link row by a drag from the
// left grid, by typing, by the three fill runs or by the auto-reconcile. It reads and writes only
// through the data module's datasets, so the link file rules hold for every write.
//
// One class split by concern: Uitems.cpp (creation, layout, commands, placement), ItemsGrids.cpp
// (the grids and navigators), ItemsDrag.cpp (drag and drop), ItemsRuns.cpp (the runs), ItemsSuggest.cpp
// ("&Suggest Links" and the undo of its accepts).
#include "data/DataModule.h"
#include "linkwindows/common/ProgressFeedback.h"
#include "linkwindows/common/SuggestionReview.h"
#include "linkwindows/items/ItemRuns.h"
#include "linkwindows/suggest/LinkSuggestions.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Mdi.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/Navigator.h"
#include "platform/ui/grid/TableModel.h"
#include "resources/help/HelpIds.h"

#include <functional>
#include <string>

namespace pond::links {

// Where the window's placement is kept (the main window's placement memory).
struct WindowPlacement {
    std::function<void(HWND form, const std::string& name)> load, save;
};

class Titems : public ui::MdiChild {
    // Before the grids, which show them, so that they outlive the grids.
    data::TDMKATLEX& dm_;
    ui::grid::TableModel hostModel_, linkModel_, detailModel_;

public:
    // Opens the window in the main window; it frees itself when closed.
    static Titems& open(ui::MdiFrame& frame, data::TDMKATLEX& dm, WindowPlacement placement);

    static constexpr const char* kCaption = "Maintain Item Link File";
    static constexpr const char* kDeleteAllQuestion = "Are you sure you want to delete all Items in this list";
    // Outer size at 96 DPI: small enough to open whole in the main window at its first size.
    static constexpr int kSmallestWidth = 700, kSmallestHeight = 300;
    // Help topics of the window ("&Help") and of its controls (F1).
    static constexpr int kHelpWindow = IDH_ITEM_LINKS, kHelpAutoReconcile = IDH_AUTO_RECONCILE_ITEMS,
                         kHelpHostGrid = IDH_ITEM_GRID, kHelpLinkGrid = IDH_LINK_GRID, kHelpUpc = IDH_UPC_ITEMCODE,
                         kHelpCatalog = IDH_VENDOR_CATALOG_NO, kHelpFullUpc = IDH_UPC_ITEMCODE,
                         kHelpSuggest = IDH_SUGGESTIONS;

    // Handlers, as the buttons and the menu run them.
    void FormShow();
    void itemlbl();
    void btncloseClick();
    void btnHelpClick();
    void autoreconcileClick();
    void btnupcClick();
    void btntravenClick();
    void btnFullUPCClick();
    void Update(std::string_view Ffield);
    void deleteallClick();
    void wwDBGrid2DragDrop(ui::grid::DataGrid& source);
    bool getvendor(std::string& ItemVen) { return runs_.getvendor(ItemVen); }
    // "&Suggest Links": the suggestions for the unlinked rows in their dialog; the accepts made there
    // are undone, newest first, by undoAcceptClick until the window closes.
    void suggestClick();
    void undoAcceptClick();
    // Makes the suggestions; the engine unless a test sets another.
    std::function<SuggestionRun(const SuggestionRejections&)> suggestLinks;

    // The controls, for the tests that drive the window.
    ui::grid::DataGrid hostGrid, linkGrid, detailGrid;
    ui::grid::Navigator hostNavigator, linkNavigator;
    ui::ProgressGauge progress;
    HWND hostCount = nullptr, linkCount = nullptr;
    HWND control(int id) const { return GetDlgItem(hwnd(), id); }

protected:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    Titems(ui::MdiFrame& frame, data::TDMKATLEX& dm, WindowPlacement placement);
    void FormCreate();
    void FormClose();
    void createControls();
    void createGrids();
    void setUpLayout();
    void layout();
    int layOutTopBar(int width); // the height it takes
    void registerCommands();
    void showPopup(POINT screen);
    void pressFocusedButton();

    WindowPlacement placement_;
    ProgressFeedback feedback_{progress};
    ItemLinkRuns runs_{dm_, feedback_};
    AcceptedLinks accepted_; // the accepted suggestions, for their undo
    RejectedSuggestions rejections_{*dm_.trreject, "I"}; // item link rows in the table of rejections
    HFONT font_ = nullptr; // the main window's, not ours
    ui::AnchorLayout anchors_; // the grids and the bottom bar, under the top bar
};

} // namespace pond::links
