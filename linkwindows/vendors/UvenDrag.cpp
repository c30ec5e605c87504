// Tven: a host vendor dragged onto a link row, and the vendor lookup of the link row's vendor cell.
#include "linkwindows/vendors/Uven.h"

#include "linkwindows/vendors/UVendorLookup.h"
#include "platform/core/Errors.h"
#include "platform/core/Messages.h"

namespace pond::links {

void Tven::wwDBGrid1DragDrop()
{
    // The grid has made the link row under the pointer current, as a click would.
    try {
        const data::TClientDataSet::Row* dragged = Cdsven_.current();
        if (!dragged)
            return;
        const std::string code = dragged->VENDOR;
        db::Table& links = *dm_.katlexvendors;
        links.edit();
        links.field("TSvendor").setString(code);
        links.post();
    } catch (const SilentAbort&) {
        // A grid without rows: the edit became an insert, which only the capture may make.
    } catch (const std::exception& error) {
        // The rule's own text; the row stays in edit with its code as it was.
        messages().error(error.what());
    } catch (...) {
        messages().error("The vendor could not be linked");
    }
}

void Tven::venlookDropDown()
{
    std::optional<std::string> chosen = TVendorLookup::choose(dm_.Cdsven, context_.vendorCaps, hwnd());
    // Back on the grid, where Up and Down leave the row and so post the choice.
    SetFocus(linkGrid_.hwnd());
    if (!chosen)
        return;
    if (linkGrid_.editorOpen())
        linkGrid_.endEdit(false);
    db::Table& links = *dm_.katlexvendors;
    if (links.state() != db::TableState::Edit && links.state() != db::TableState::Insert)
        links.edit();
    // Posted when the user leaves the row, as any edit in the grid.
    links.field("TSvendor").setString(*chosen);
}

} // namespace pond::links
