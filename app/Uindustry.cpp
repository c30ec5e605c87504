/*
 * Shows a list of texts as radio buttons in a modal box and hands the picked one back to the
 * caller. The static choose runs the whole exchange: onInit builds the group from the stored
 * items, okClick keeps the pick, and choose reads it after the modal loop ends.
 */
#include "Uindustry.h"

#include "platform/ui/Module.h"
#include "resources/resource.h"

namespace pond::app {

Tindustry::Tindustry(std::vector<std::string> items) : ui::Dialog(IDD_INDUSTRY), items_(std::move(items))
{
    setCentredOnScreen();
    commands_.on(IDOK, [this] { okClick(); });
}

std::optional<std::string> Tindustry::choose(const std::vector<std::string>& items, HWND owner)
{
    Tindustry industry(items);
    if (industry.runModal(owner) != IDOK)
        return std::nullopt;
    return industry.chosen();
}

void Tindustry::onInit()
{
    using ui::scaled;
    setClientSize(171, 160);
    SetWindowContextHelpId(hwnd(), IDH_ITEM_LINKS);
    SetWindowTextA(item(IDG_INDUSTRY_TYPE), "Industry Type");
    MoveWindow(item(IDG_INDUSTRY_TYPE), scaled(8), scaled(6), scaled(155), scaled(110), TRUE);
    SetWindowContextHelpId(item(IDG_INDUSTRY_TYPE), IDH_INDUSTRY_TYPE);
    MoveWindow(item(IDOK), scaled(8), scaled(124), scaled(75), scaled(27), TRUE);
    MoveWindow(item(IDCANCEL), scaled(88), scaled(124), scaled(75), scaled(27), TRUE);
    ui::Button(item(IDOK)).setGlyph(IDB_FINISH);
    ui::Button(item(IDCANCEL)).setGlyph(IDB_CANCEL);
    rgtype_.create(hwnd(), IDG_INDUSTRY_TYPE, IDR_INDUSTRY_FIRST, items_);
    // The buttons exist only once the group has been created, so their help ids are set after it.
    for (size_t i = 0; i < items_.size(); ++i)
        SetWindowContextHelpId(rgtype_.button(static_cast<int>(i)), IDH_INDUSTRY_TYPE);
    rgtype_.setItemIndex(0);
    // An empty list has no button 0 to take the focus.
    if (!items_.empty())
        SetFocus(rgtype_.button(0));
}

void Tindustry::okClick()
{
    int index = rgtype_.itemIndex();
    // A negative index, meaning nothing is selected, gives an empty string; choose still returns
    // that as a value, unlike the nullopt of a cancel.
    chosen_ = index >= 0 ? rgtype_.items()[static_cast<size_t>(index)] : std::string();
    end(IDOK);
}

} // namespace pond::app
