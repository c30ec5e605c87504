// The item link window's runs: the three fill buttons, the auto-reconcile and emptying the link file.
// The runs themselves (ItemRuns.cpp) know no window; here they get the window's progress bar and
// hourglass, and the grids are repainted once when a run ends.
#include "linkwindows/items/Uitems.h"

#include <optional>

namespace pond::links {

void Titems::Update(std::string_view Ffield) { runs_.Update(Ffield); }

void Titems::btnupcClick()
{
    AutoReconciling automatic;
    Update("katlexcode");
}

void Titems::btntravenClick()
{
    AutoReconciling automatic;
    Update("altcode1");
}

void Titems::btnFullUPCClick()
{
    AutoReconciling automatic;
    Update("upc");
}

void Titems::autoreconcileClick() { runs_.autoreconcile(); }

void Titems::deleteallClick()
{
    std::optional<ui::WaitCursor> hourglass;
    deleteAllRecords(dm_.ptrdata, *dm_.katlex, kDeleteAllQuestion, [&](bool busy) {
        if (busy)
            hourglass.emplace();
        else
            hourglass.reset();
    });
    linkGrid.repaint();
}

} // namespace pond::links
