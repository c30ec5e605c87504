/*
 * Shows a review's open rows in a read-only grid and turns keys and buttons into calls on that
 * review. Two kinds of row number meet here: the grid counts positions in the review's list of
 * open rows, while the review takes its own fixed indexes, and the model translates between them.
 * Each command asks the model for the current index, changes the review, then lets afterChange
 * place the selection again, repaint and recount. Errors from the review leave the command as
 * exceptions; undo and "Accept all" bring the view up to date first, since they may have changed
 * something before failing.
 */
#include "linkwindows/common/TSuggestions.h"

#include "linkwindows/common/SuggestionsRes.h"
#include "platform/core/Errors.h"
#include "platform/core/Messages.h"
#include "platform/core/Text.h"
#include "platform/ui/HelpRouter.h"
#include "resources/help/HelpIds.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>

namespace pond::links {

namespace {

std::string percent(double confidence)
{
    return std::to_string(static_cast<int>(std::floor(std::clamp(confidence, 0.0, 1.0) * 100 + 1e-9))) + " %";
}

// The grid takes the typed characters itself: N shows the row's next candidate, any other is let
// go. Left to the dialog manager, a letter would press the button it is the mnemonic of (A accept,
// B accept all), and N would do so after the grid's own key.
LRESULT CALLBACK gridCharacters(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR dialog)
{
    switch (message) {
    case WM_GETDLGCODE: return DefSubclassProc(list, message, wParam, lParam) | DLGC_WANTCHARS;
    case WM_CHAR:
        // Posted, so it runs after this key message is done with, and arrives in onCommand just as
        // the button's click does.
        if (wParam == 'n' || wParam == 'N')
            PostMessageA(reinterpret_cast<HWND>(dialog), WM_COMMAND, IDB_SUGGEST_NEXT, 0);
        return 0;
    // The subclass has to come off before the window is gone; the procedure and the id 1 must be
    // those given to SetWindowSubclass in onInit. The message still goes on to the grid.
    case WM_NCDESTROY: RemoveWindowSubclass(list, &gridCharacters, 1); break;
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

BOOL CALLBACK setHelpId(HWND control, LPARAM id)
{
    SetWindowContextHelpId(control, static_cast<DWORD>(id));
    // FALSE would end the enumeration at the first control.
    return TRUE;
}

} // namespace

// ---------------------------------------------------------------- the model

std::vector<std::string> SuggestionsModel::fieldNames() const
{
    // In the order of the Field enum: onInit picks the names by its values, so a name out of place
    // would put a title over another column's texts.
    return {"catalogcode", "hostcode", "confidence", "candidate", "catalogtext", "hosttext", "evidence"};
}

// Without open rows the answer is -1, though current_ itself rests at 0 and is not negative.
std::int64_t SuggestionsModel::currentRow() { return review_.open().empty() ? -1 : current_; }

void SuggestionsModel::moveTo(std::int64_t row)
{
    const auto rows = rowCount();
    // The empty list is handled apart because clamp needs its upper bound not below the lower one,
    // and rows - 1 would be -1.
    current_ = rows == 0 ? 0 : std::clamp<std::int64_t>(row, 0, rows - 1);
    notify(ui::grid::ModelChange::RowMoved);
}

// From the grid's position to the review's index: with rows 0, 2 and 5 open, position 1 gives 2.
std::optional<std::size_t> SuggestionsModel::current()
{
    if (review_.open().empty())
        return std::nullopt;
    return review_.open()[static_cast<std::size_t>(std::clamp<std::int64_t>(current_, 0, rowCount() - 1))];
}

// `keep` is a review index, not a position, and is searched for in the open rows as they are after
// the change. With 0, 2 and 5 open, accepting 2 leaves 0 and 5, and the search for 2 stops at
// position 1, row 5. Without `keep` the position stays as it was.
void SuggestionsModel::changed(std::optional<std::size_t> keep)
{
    const std::vector<std::size_t>& open = review_.open();
    if (keep) {
        // The row itself when it is still open, else the first open row after it.
        auto at = std::lower_bound(open.begin(), open.end(), *keep);
        current_ = static_cast<std::int64_t>(at - open.begin());
    }
    // Past the end when the last open row was the one decided: the new last row becomes current,
    // or position 0 when none is left.
    if (current_ >= rowCount())
        current_ = std::max<std::int64_t>(0, rowCount() - 1);
    notify(ui::grid::ModelChange::DataChanged);
}

// `index` is the review's, not the grid's position.
std::string SuggestionsModel::cellText(std::size_t index, int field) const
{
    const SuggestionRow& row = review_.row(index);
    const SuggestedLink& shown = review_.shown(index);
    switch (field) {
    case CatalogCode: return row.catalogCode;
    case CatalogText: return row.catalogText;
    case HostCode: return shown.code;
    case HostText: return shown.description;
    case Confidence: return percent(shown.confidence);
    case Candidate:
        // Places count from 0 in the review and from 1 on the screen: place 0 among three reads "1
        // of 3".
        return std::to_string(review_.shownPlace(index) + 1) + " of " + std::to_string(review_.candidateCount(index));
    case Evidence: return shown.evidence;
    }
    return {};
}

void SuggestionsModel::readRows(std::int64_t firstRow, int count, const std::vector<int>& fields,
                                ui::grid::RowTexts& texts)
{
    texts.clear();
    const std::vector<std::size_t>& open = review_.open();
    // The grid may ask beyond the end: from row 8, five rows of a list of ten, it gets rows 8 and
    // 9 only.
    for (std::int64_t row = firstRow; row < firstRow + count && row < static_cast<std::int64_t>(open.size()); ++row) {
        std::vector<std::string> line;
        for (int field : fields)
            line.push_back(cellText(open[static_cast<std::size_t>(row)], field));
        texts.push_back(std::move(line));
    }
}

// ---------------------------------------------------------------- the dialog

TSuggestions::TSuggestions(SuggestionReview& review, SuggestionTitles titles)
    : Dialog(IDD_SUGGESTIONS), review_(review), titles_(std::move(titles)), model_(review)
{
}

TSuggestions::~TSuggestions() = default;

void TSuggestions::onInit()
{
    SetWindowTextA(hwnd(), titles_.caption.c_str());
    SetDlgItemInt(hwnd(), IDE_SUGGEST_THRESHOLD, kDefaultThreshold, FALSE);
    // Three digits are enough for 100 but still let 101 to 999 through, which acceptAllClick
    // refuses.
    SendMessageA(item(IDE_SUGGEST_THRESHOLD), EM_LIMITTEXT, 3, 0);

    RECT area;
    GetWindowRect(item(IDC_SUGGEST_GRID), &area);
    // From screen to client coordinates; the 2 stands for the rectangle's two corners, converted
    // as points.
    MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&area), 2);
    // An id of its own, so that IDC_SUGGEST_GRID still finds the control that marks the place.
    grid_.create(hwnd(), IDC_SUGGEST_GRID + 100, area);
    // After the key line in the Tab order, so it takes the focus first.
    SetWindowPos(grid_.hwnd(), item(IDT_SUGGEST_KEYS), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    using ui::grid::Column;
    auto column = [](std::string field, int width, std::string title, bool right = false) {
        Column c;
        c.field = std::move(field);
        c.width = width;
        c.title = std::move(title);
        c.readOnly = true;
        c.alignRight = right;
        return c;
    };
    const std::vector<std::string> fields = model_.fieldNames();
    grid_.setColumns({column(fields[SuggestionsModel::CatalogCode], 12, titles_.catalogCode),
                      column(fields[SuggestionsModel::HostCode], 12, titles_.hostCode),
                      column(fields[SuggestionsModel::Confidence], 7, "Confidence", true),
                      column(fields[SuggestionsModel::Candidate], 7, "Candidate"),
                      column(fields[SuggestionsModel::CatalogText], 16, titles_.catalogText),
                      column(fields[SuggestionsModel::HostText], 16, titles_.hostText),
                      column(fields[SuggestionsModel::Evidence], 30, "Evidence")});
    grid_.setReadOnly(true);
    grid_.setModel(&model_);
    grid_.onKey = [this](ui::grid::DataGrid&, WPARAM key) { return onGridKey(key); };
    SetWindowSubclass(grid_.hwnd(), &gridCharacters, 1, reinterpret_cast<DWORD_PTR>(hwnd()));
    grid_.onDoubleClick = [this](ui::grid::DataGrid&) { acceptClick(); };

    // F1 on any of its controls opens the dialog's topic.
    SetWindowContextHelpId(hwnd(), IDH_SUGGESTIONS);
    // Comes after the grid's creation, so that the grid gets the topic too.
    EnumChildWindows(hwnd(), &setHelpId, IDH_SUGGESTIONS);
    showCount();
    SetFocus(grid_.hwnd());
}

// Enter is not among these keys: it reaches onCommand as IDOK. Z without Ctrl is reported as not
// handled.
bool TSuggestions::onGridKey(WPARAM key)
{
    const bool control = GetKeyState(VK_CONTROL) < 0;
    switch (key) {
    case VK_DELETE: rejectClick(); return true;
    case VK_RIGHT: nextClick(); return true;
    case 'Z':
        if (!control)
            return false;
        undoClick();
        return true;
    }
    return false;
}

// The model goes first: the repaint and the count must find the selection already fitted to the
// new list.
void TSuggestions::afterChange(std::optional<std::size_t> keep)
{
    model_.changed(keep);
    grid_.repaint();
    showCount();
}

void TSuggestions::showCount()
{
    const std::size_t rows = review_.open().size();
    const std::string text = std::to_string(rows) + (rows == 1 ? " catalog row" : " catalog rows") + " to decide";
    SetWindowTextA(item(IDT_SUGGEST_COUNT), text.c_str());
    // Asks the window's list of accepts, so Undo can be enabled before anything is accepted in
    // this dialog.
    EnableWindow(item(IDB_SUGGEST_UNDO), review_.canUndo());
}

void TSuggestions::acceptClick()
{
    if (const std::optional<std::size_t> index = model_.current()) {
        review_.accept(*index); // refused, the row stays as it is shown
        // The accepted row is no longer open, so the selection moves to the next open one.
        afterChange(index);
    }
}

void TSuggestions::rejectClick()
{
    if (const std::optional<std::size_t> index = model_.current()) {
        review_.reject(*index);
        // With a candidate left the row stays current and shows it; after its last one it is gone
        // and the next open row follows.
        afterChange(index);
    }
}

void TSuggestions::nextClick()
{
    if (const std::optional<std::size_t> index = model_.current()) {
        review_.next(*index);
        afterChange(index);
    }
}

void TSuggestions::undoClick()
{
    // The selection stays on the row it was on, whose position shifts when the undone row comes
    // back above it. With no row open before, the reopened one becomes current.
    const std::optional<std::size_t> keep = model_.current();
    try {
        review_.undo();
    } catch (...) {
        afterChange(keep); // the accept that could not be undone is forgotten
        throw;
    }
    afterChange(keep);
}

void TSuggestions::acceptAllClick()
{
    BOOL read = FALSE;
    const UINT threshold = GetDlgItemInt(hwnd(), IDE_SUGGEST_THRESHOLD, &read, FALSE);
    // `read` is FALSE for an empty field or one that is not a plain number. Tested before the
    // review is touched.
    if (!read || threshold > 100)
        throw Error("Give \"Accept all at or above\" a whole percentage from 0 to 100; nothing was accepted.");
    const std::optional<std::size_t> keep = model_.current();
    SuggestionReview::AcceptAllResult result;
    try {
        // Divided as a floating-point number: 95 gives 0.95, where whole numbers would give 0 and
        // let every candidate through.
        result = review_.acceptAll(threshold / 100.0);
    } catch (...) {
        afterChange(keep); // the rows accepted before the error stay accepted
        throw;
    }
    afterChange(keep);
    const std::string accepted = std::to_string(result.accepted) +
                                 (result.accepted == 1 ? " suggestion was accepted" : " suggestions were accepted");
    // Raised only after the view is brought up to date; the accepted rows stay accepted, and the
    // first refusal's message stands for them all.
    if (result.refused > 0)
        throw Error(accepted + "; " + std::to_string(result.refused) +
                    (result.refused == 1 ? " was" : " were") + " refused and left in the list:\n" + result.firstRefusal);
    messages().note(accepted + ".");
}

void TSuggestions::helpClick() { ui::helpRouter().showContext(IDH_SUGGESTIONS); }

bool TSuggestions::onCommand(int id, int code)
{
    // The keys work on the grid: a button pressed gives it the focus back.
    struct BackToGrid {
        // The destructor does the work, so the focus returns also when a command throws, and only
        // after the IDOK case has looked at where it was. IsWindow covers a grid that is gone by
        // then.
        HWND grid;
        int id;
        ~BackToGrid()
        {
            const bool works = id == IDOK || id == IDB_SUGGEST_REJECT || id == IDB_SUGGEST_NEXT ||
                               id == IDB_SUGGEST_UNDO || id == IDB_SUGGEST_ACCEPT_ALL;
            if (works && IsWindow(grid))
                SetFocus(grid);
        }
    } backToGrid{grid_.hwnd(), id};
    switch (id) {
    case IDOK:
        // Enter in the percentage runs "Accept all"; anywhere else it accepts the selected row.
        if (GetFocus() == item(IDE_SUGGEST_THRESHOLD))
            acceptAllClick();
        else
            acceptClick();
        return true;
    case IDB_SUGGEST_REJECT: rejectClick(); return true;
    case IDB_SUGGEST_NEXT: nextClick(); return true;
    case IDB_SUGGEST_UNDO: undoClick(); return true;
    case IDB_SUGGEST_ACCEPT_ALL: acceptAllClick(); return true;
    case IDB_SUGGEST_HELP: helpClick(); return true;
    }
    (void)code;
    return false;
}

INT_PTR TSuggestions::onMessage(UINT message, WPARAM, LPARAM)
{
    // WM_DESTROY reaches the dialog before its child windows are destroyed, so the grid lets go of
    // the model while its window still exists.
    if (message == WM_DESTROY)
        grid_.setModel(nullptr);
    return FALSE;
}

void reviewSuggestions(std::vector<SuggestionRow> rows, LinkTarget& target, RejectedSuggestions& rejections,
                       AcceptedLinks& accepted, SuggestionTitles titles, HWND owner)
{
    if (const auto reason = rejections.unavailableNotTold())
        messages().note("The suggestions you reject are passed over only until this window closes: this company's "
                        "add-on data files are of an earlier version and cannot keep them.\n(" + *reason + ")");
    // Asked instead of `rows`, because building the review drops rejected candidates and the rows
    // left without one. The dialog only refers to the review, which therefore has to outlive it.
    SuggestionReview review(std::move(rows), target, rejections, accepted);
    if (review.open().empty()) {
        messages().note("There are no suggestions: every catalog row is linked, or none has a likely match.");
        return;
    }
    TSuggestions dialog(review, std::move(titles));
    dialog.runModal(owner);
}

} // namespace pond::links
