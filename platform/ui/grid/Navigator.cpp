#include "platform/ui/grid/Navigator.h"

#include "platform/core/Errors.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Module.h"
#include "platform/ui/Window.h"
#include "platform/ui/grid/DataGrid.h"

#include <commctrl.h>

#include <array>

namespace pond::ui::grid {

namespace {

struct ButtonLook {
    NavigatorButton which;
    const char* caption;
    const char* hint;
};

// Must stay in the order of the NavigatorButton enum, because lookOf indexes it by the enum's
// value. The same value is the slot in Impl::buttons and the offset of the control id: Delete is
// 6, so its look is kLooks[6] and its id is 106.
constexpr std::array<ButtonLook, 8> kLooks{{
    {NavigatorButton::First, "|<", "Move to first record"},
    {NavigatorButton::PriorPage, "<<", "Move backward 10 records"},
    {NavigatorButton::Prior, "<", "Move to prior record"},
    {NavigatorButton::Next, ">", "Move to next record"},
    {NavigatorButton::NextPage, ">>", "Move forward 10 records"},
    {NavigatorButton::Last, ">|", "Move to last record"},
    {NavigatorButton::Delete, "-", "Delete current record"},
    {NavigatorButton::Refresh, "R", "Refresh the contents of the dataset"},
}};

constexpr int kFirstButtonId = 100;

const ButtonLook& lookOf(NavigatorButton which) { return kLooks[static_cast<size_t>(which)]; }

} // namespace

// The panel the buttons sit on; their clicks come to it.
class NavigatorPanel : public Window {
public:
    explicit NavigatorPanel(Navigator& navigator) : navigator_(navigator) {
        commands_.onRange(kFirstButtonId, kFirstButtonId + static_cast<int>(kLooks.size()) - 1,
                          [this](int id) { navigator_.press(static_cast<NavigatorButton>(id - kFirstButtonId)); });
    }
    void createIn(HWND parent, RECT bounds) {
        create(registerClass("Navigator"), "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, bounds,
               parent);
    }

protected:
    // Moved and sized by its window's layout like any control: the buttons share its width.
    void onSize(int width, int height) override { navigator_.arrange(width, height); }

private:
    Navigator& navigator_;
};

struct Navigator::Impl {
    explicit Impl(Navigator& navigator) : panel(navigator) {}
    NavigatorPanel panel;
    // Left-to-right order for setBounds; buttons is indexed by enum value instead, with null for a
    // button that was not asked for.
    std::vector<NavigatorButton> shown;
    std::array<HWND, kLooks.size()> buttons{};
    HWND tips = nullptr;
    DataGrid* grid = nullptr;
    // The model this navigator is registered with, kept apart from the grid so that removal
    // reaches the same object even after the grid was given another model.
    GridModel* model = nullptr;
};

Navigator::Navigator() : impl_(std::make_unique<Impl>(*this)) {}

// Unregisters from the stored model, which must therefore still exist here unless setGrid(nullptr)
// has dropped it before.
Navigator::~Navigator() {
    if (impl_->model)
        impl_->model->removeListener(*this);
    if (impl_->tips)
        DestroyWindow(impl_->tips);
}

void Navigator::create(HWND parent, RECT bounds, const std::vector<NavigatorButton>& buttons) {
    impl_->panel.createIn(parent, bounds);
    impl_->shown = buttons;
    HWND panel = impl_->panel.hwnd();
    impl_->tips = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, panel, nullptr, moduleInstance(), nullptr);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(parent, WM_GETFONT, 0, 0));
    for (NavigatorButton which : buttons) {
        const ButtonLook& look = lookOf(which);
        HWND button = CreateWindowExA(0, "BUTTON", look.caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 10, 10,
                                      panel,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstButtonId + static_cast<int>(which))),
                                      moduleInstance(), nullptr);
        if (!button)
            throw Error("Could not create a navigator button");
        SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font : GetStockObject(DEFAULT_GUI_FONT)),
                     FALSE);
        impl_->buttons[static_cast<size_t>(which)] = button;
        StatusBar::setHint(button, look.hint);
        if (impl_->tips) {
            TOOLINFOA tool{};
            tool.cbSize = sizeof tool;
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = panel;
            tool.uId = reinterpret_cast<UINT_PTR>(button);
            tool.lpszText = const_cast<char*>(look.hint);
            SendMessageA(impl_->tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }
    setBounds(bounds);
}

HWND Navigator::hwnd() const { return impl_->panel.hwnd(); }

void Navigator::setBounds(RECT bounds) {
    HWND panel = impl_->panel.hwnd();
    MoveWindow(panel, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
    arrange(bounds.right - bounds.left, bounds.bottom - bounds.top);
}

void Navigator::arrange(int width, int height) {
    int count = static_cast<int>(impl_->shown.size());
    if (count == 0)
        return;
    for (int i = 0; i < count; ++i) {
        int left = width * i / count, right = width * (i + 1) / count;
        MoveWindow(impl_->buttons[static_cast<size_t>(impl_->shown[static_cast<size_t>(i)])], left, 0, right - left,
                   height, TRUE);
    }
}

void Navigator::setGrid(DataGrid* grid) {
    if (impl_->model)
        impl_->model->removeListener(*this);
    impl_->grid = grid;
    impl_->model = grid ? grid->model() : nullptr;
    if (impl_->model)
        impl_->model->addListener(*this);
    modelChanged(ModelChange::DataChanged);
}

HWND Navigator::button(NavigatorButton which) const { return impl_->buttons[static_cast<size_t>(which)]; }

void Navigator::press(NavigatorButton which) {
    DataGrid* grid = impl_->grid;
    GridModel* model = grid ? grid->model() : nullptr;
    if (!model)
        return;
    // Text in an open editor goes to the model before the row moves, so that it lands in the row
    // it was typed for. For Delete, the editor is left to deleteCurrentRow.
    if (which != NavigatorButton::Delete)
        grid->endEdit(true);
    switch (which) {
    case NavigatorButton::First:
        model->first();
        break;
    case NavigatorButton::PriorPage:
        model->moveBy(-kPageSize);
        break;
    case NavigatorButton::Prior:
        model->moveBy(-1);
        break;
    case NavigatorButton::Next:
        model->moveBy(1);
        break;
    case NavigatorButton::NextPage:
        model->moveBy(kPageSize);
        break;
    case NavigatorButton::Last:
        model->last();
        break;
    case NavigatorButton::Delete:
        grid->deleteCurrentRow();
        break;
    case NavigatorButton::Refresh:
        model->refresh();
        break;
    }
}

void Navigator::modelChanged(ModelChange change) {
    // New values in the current row do not change its position, so the buttons can stay as they
    // are.
    if (change == ModelChange::RowChanged)
        return;
    GridModel* model = impl_->model;
    // These starting values disable the moving buttons and Delete, and they stand when there is no
    // model.
    bool atFirst = true, atLast = true, empty = true;
    guarded([&] {
        if (model) {
            atFirst = model->atFirst();
            atLast = model->atLast();
            empty = model->currentRow() < 0;
        }
    });
    bool canDelete = model && !empty && model->canModify() && impl_->grid && !impl_->grid->readOnly();
    auto enable = [&](NavigatorButton which, bool on) {
        if (HWND button = impl_->buttons[static_cast<size_t>(which)])
            EnableWindow(button, on);
    };
    enable(NavigatorButton::First, !atFirst);
    enable(NavigatorButton::PriorPage, !atFirst);
    enable(NavigatorButton::Prior, !atFirst);
    enable(NavigatorButton::Next, !atLast);
    enable(NavigatorButton::NextPage, !atLast);
    enable(NavigatorButton::Last, !atLast);
    enable(NavigatorButton::Delete, canDelete);
    enable(NavigatorButton::Refresh, model != nullptr);
}

} // namespace pond::ui::grid
