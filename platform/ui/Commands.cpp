#include "Commands.h"

#include <algorithm>

namespace pond::ui {

namespace {
// Menus send 0, accelerators 1, and a push button's click is BN_CLICKED (0).
bool isClick(int code) { return code == 0 || code == 1; }
} // namespace

void CommandTable::on(int id, std::function<void()> handler)
{
    entries_.push_back({id, id, std::nullopt, [handler = std::move(handler)](int) { handler(); }});
}

void CommandTable::on(int id, int code, std::function<void()> handler)
{
    entries_.push_back({id, id, code, [handler = std::move(handler)](int) { handler(); }});
}

void CommandTable::onRange(int first, int last, std::function<void(int id)> handler)
{
    entries_.push_back({first, last, std::nullopt, std::move(handler)});
}

bool CommandTable::run(int id, int code) const
{
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return id >= entry.first && id <= entry.last && (entry.code ? *entry.code == code : isClick(code));
    });
    if (found == entries_.end())
        return false;
    found->handler(id);
    return true;
}

} // namespace pond::ui
