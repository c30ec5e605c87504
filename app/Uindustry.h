#pragma once
// Tindustry: the "Open KATLEX" dialog, where the user picks the industry of the catalog to open.
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <optional>
#include <string>
#include <vector>

namespace pond::app {

class Tindustry : public ui::Dialog {
public:
    // The radio group's items, in the order given; the first is preselected.
    explicit Tindustry(std::vector<std::string> items);

    // The text of the item chosen when the dialog closed with OK.
    std::string chosen() const { return chosen_; }
    const ui::RadioGroup& rgtype() const { return rgtype_; }

    // Shows the dialog over `owner`: the chosen item, or nothing when the user cancelled.
    static std::optional<std::string> choose(const std::vector<std::string>& items, HWND owner);

protected:
    void onInit() override;

private:
    void okClick(); // the item chosen kept, the dialog ended

    std::vector<std::string> items_;
    ui::RadioGroup rgtype_;
    std::string chosen_;
};

} // namespace pond::app
