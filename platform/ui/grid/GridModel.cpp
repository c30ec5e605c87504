/*
 * Supplies the parts of a row model that follow from currentRow and rowCount alone, such as
 * relative moves and end tests, together with the refusals of a read-only model and the list of
 * listeners. A derived model reports a change through notify, which calls the listeners in the
 * order they were added.
 */
#include "platform/ui/grid/GridModel.h"

#include "platform/core/Errors.h"
#include "platform/core/Text.h"

#include <algorithm>

namespace pond::ui::grid {

int GridModel::fieldIndex(std::string_view name) const {
    std::vector<std::string> names = fieldNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (equalsIgnoringCase(names[i], name))
            return static_cast<int>(i);
    return -1;
}

void GridModel::moveBy(int rows) {
    std::int64_t current = currentRow();
    // Clamped to the ends: from row 3, a move by -10 aims at -7 and lands on row 0.
    if (current >= 0)
        moveTo(std::clamp<std::int64_t>(current + rows, 0, rowCount() - 1));
}

bool GridModel::atFirst() { return currentRow() <= 0; }

bool GridModel::atLast() {
    std::int64_t current = currentRow();
    return current < 0 || current >= rowCount() - 1;
}

void GridModel::edit() { throw Error("These rows cannot be changed"); }
void GridModel::setText(int, std::string_view) { throw Error("These rows cannot be changed"); }
void GridModel::deleteCurrent() { throw Error("These rows cannot be deleted"); }

void GridModel::addListener(ModelListener& listener) { listeners_.push_back(&listener); }

void GridModel::removeListener(ModelListener& listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), &listener), listeners_.end());
}

void GridModel::notify(ModelChange change) {
    // The round follows the list as it stood at its start, so a listener added meanwhile first
    // hears the next change.
    auto listeners = listeners_; // a listener may remove itself
    for (ModelListener* listener : listeners)
        listener->modelChanged(change);
}

} // namespace pond::ui::grid
