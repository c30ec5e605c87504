#pragma once
// The runs of the item link window over the link file: the three fill runs and the item
// auto-reconcile. They work through the data module's datasets, so the link file rules hold for
// every row they write, and they need no window: the window hands them its progress bar and
// repaints its grids when they end.
#include "data/DataModule.h"
#include "linkwindows/common/RunFeedback.h"

#include <functional>
#include <string>
#include <string_view>

namespace pond::links {

class ItemLinkRuns {
public:
    ItemLinkRuns(data::TDMKATLEX& dm, RunFeedback& feedback) : dm_(dm), feedback_(feedback) {}

    // The fill run: every unlinked row gets as its item code the value of the field `Ffield`
    // ("katlexcode": the UPC's item code; "upc": the whole UPC; any other field as it stands) unless
    // a link row has that code already. A refused write ends the run at its row; the rows filled
    // before stay filled. AutoRec is set by the caller (the fill buttons).
    void Update(std::string_view Ffield);

    // The item auto-reconcile: every unlinked row gets the host item its UPC's item code names, or
    // else the item its manufacturer's vendor sells under the row's catalog number, or else the item
    // any supplier sells under it. AutoRec is true for the whole run. A refused write ends the run
    // at its row, which stays in edit.
    void autoreconcile();

    // The host vendor linked to the manufacturer code `ItemVen`: true when the vendor link file has a
    // row for it with a host vendor, which then replaces `ItemVen`. Leaves katlexvendors ordered by
    // altven1.
    bool getvendor(std::string& ItemVen);

    // Called at the end of every run, also after an error, once the datasets may repaint again.
    std::function<void()> repaintGrids;

private:
    void repaint() noexcept;

    data::TDMKATLEX& dm_;
    RunFeedback& feedback_;
};

} // namespace pond::links
