// Drag and drop of a host item onto a link row. The grids do the pointer work: a press on the host
// item grid makes the item under the pointer current and arms the drag; the link grid accepts every
// drag, and a drop first makes the link row under the pointer current, as a click would.
#include "linkwindows/items/Uitems.h"

#include "platform/core/Errors.h"
#include "platform/ui/ErrorHandler.h"

namespace pond::links {

void Titems::wwDBGrid2DragDrop(ui::grid::DataGrid& source)
{
    try {
        auto* sourceModel = dynamic_cast<ui::grid::TableModel*>(source.model());
        if (!sourceModel)
            return;
        const std::string code = sourceModel->table().field("itemcode").asString();
        db::Table& katlex = *dm_.katlex;
        // On an empty link file the edit turns into an insert, which the link file rules refuse
        // without a word.
        katlex.edit();
        katlex.field("itemcode").setString(code);
        katlex.post();
    } catch (const SilentAbort&) {
    } catch (...) {
        // Shown here, as every drop shows its own errors; the link row stays in edit with its
        // previous code.
        ui::showCurrentError();
    }
}

} // namespace pond::links
