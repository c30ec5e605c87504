#pragma once
// A record navigator: a row of buttons that move a model's current row, delete it and read it
// again, each with its hint (tool tip and status bar). A page is 10 records.
#include "platform/ui/ReflectedControl.h"
#include "platform/ui/grid/GridModel.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace pond::ui::grid {

class DataGrid;

enum class NavigatorButton { First, PriorPage, Prior, Next, NextPage, Last, Delete, Refresh };

// The six moving buttons, and those with Delete and Refresh.
inline const std::vector<NavigatorButton> kMoveButtons{NavigatorButton::First, NavigatorButton::PriorPage,
                                                       NavigatorButton::Prior, NavigatorButton::Next,
                                                       NavigatorButton::NextPage, NavigatorButton::Last};
inline const std::vector<NavigatorButton> kAllButtons{
    NavigatorButton::First, NavigatorButton::PriorPage, NavigatorButton::Prior,  NavigatorButton::Next,
    NavigatorButton::NextPage, NavigatorButton::Last,   NavigatorButton::Delete, NavigatorButton::Refresh};

class Navigator : private ModelListener {
public:
    Navigator();
    ~Navigator();
    Navigator(const Navigator&) = delete;
    Navigator& operator=(const Navigator&) = delete;

    static constexpr int kPageSize = 10;

    // The buttons, side by side in `bounds`, children of `parent`.
    void create(HWND parent, RECT bounds, const std::vector<NavigatorButton>& buttons);
    void setBounds(RECT bounds);
    HWND hwnd() const; // the panel holding the buttons
    // The grid whose model it moves; Delete goes through the grid (its confirmation, its editor).
    void setGrid(DataGrid* grid);
    HWND button(NavigatorButton which) const; // nullptr when not shown
    void press(NavigatorButton which);        // as a click

private:
    friend class NavigatorPanel;
    struct Impl;
    void modelChanged(ModelChange change) override;
    void arrange(int width, int height); // the buttons side by side in the panel
    std::unique_ptr<Impl> impl_;
};

} // namespace pond::ui::grid
