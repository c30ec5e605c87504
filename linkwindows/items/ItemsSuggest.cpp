// "&Suggest Links" of the item link window: the suggestions for the unlinked link rows in their
// dialog, and the undo of the suggestions accepted there, from the dialog, the link grid's pop-up
// menu or Ctrl+Z, until the window closes.
#include "linkwindows/items/Uitems.h"

#include "linkwindows/common/TSuggestions.h"
#include "platform/core/Messages.h"

namespace pond::links {

namespace {

LinkTarget itemLinks(data::TDMKATLEX& dm) { return LinkTarget(dm.ptrdata, *dm.katlex, "katlexcode", "itemcode"); }
} // namespace

void Titems::suggestClick()
{
    // What the link grid holds unposted is written first, so the suggestions see it.
    if (!detailGrid.postPendingEdit() || !linkGrid.postPendingEdit())
        return;
    rejections_.load();
    const auto rejected = engineRejections<SuggestionRejections>(rejections_, SuggestionKind::Item);
    const SuggestionRun run = suggestLinks ? suggestLinks(rejected) : suggestItemLinks(dm_, rejected, feedback_);
    LinkTarget target = itemLinks(dm_);
    repaintAfter(linkGrid, [&] {
        reviewSuggestions(suggestionRows(run), target, rejections_, accepted_,
                          {"Suggested Item Links", "KATLEX UPC", "Catalog No. / Description", "Suggested Item",
                           "Description"},
                          GetAncestor(hwnd(), GA_ROOT));
    });
}

void Titems::undoAcceptClick()
{
    LinkTarget target = itemLinks(dm_);
    repaintAfter(linkGrid, [&] {
        if (!accepted_.undoLast(target))
            messages().note("No accepted suggestion is left to undo.");
    });
}

} // namespace pond::links
