// Tven: "&Suggest Links", host vendors for the manufacturers without one in their dialog, and the
// undo of the suggestions accepted there, from the dialog, the link grid's pop-up menu or Ctrl+Z,
// until the window closes.
#include "linkwindows/vendors/Uven.h"

#include "linkwindows/common/ProgressFeedback.h"
#include "linkwindows/common/TSuggestions.h"
#include "platform/core/Messages.h"

namespace pond::links {

namespace {

LinkTarget vendorLinks(data::TDMKATLEX& dm) { return LinkTarget(dm.ptrdata, *dm.katlexvendors, "altven1", "TSvendor"); }

} // namespace

void Tven::suggestClick()
{
    // A vendor set into the row and not yet posted is written first, so the suggestions see it.
    if (!linkGrid_.postPendingEdit())
        return;
    rejections_.load();
    const auto rejected = engineRejections<SuggestionRejections>(rejections_, SuggestionKind::Vendor);
    ProgressFeedback feedback(progress_);
    const SuggestionRun run =
        suggestLinks ? suggestLinks(rejected) : suggestVendorLinks(dm_, Cdsven_.rows(), rejected, feedback);
    LinkTarget target = vendorLinks(dm_);
    repaintAfter(linkGrid_, [&] {
        reviewSuggestions(suggestionRows(run), target, rejections_, accepted_,
                          {"Suggested Vendor Links", "KATLEX MFR Code", "Katlex Mfr Name", "Suggested Vendor", "Name"},
                          GetAncestor(hwnd(), GA_ROOT));
    });
}

void Tven::undoAcceptClick()
{
    LinkTarget target = vendorLinks(dm_);
    repaintAfter(linkGrid_, [&] {
        if (!accepted_.undoLast(target))
            messages().note("No accepted suggestion is left to undo.");
    });
}

} // namespace pond::links
