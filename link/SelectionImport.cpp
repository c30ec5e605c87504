#include "link/SelectionImport.h"

#include "link/Selection.h"
#include "platform/core/Errors.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <vector>

namespace pond::link {

namespace {

// The lines of a selection, held until they are stored: where each line stands in the text, its
// line number and its UPC, about 28 bytes a line. The values are read from the text again when the
// line is stored, so nothing of the text is copied. One allocation of the right size, from a count
// of the line breaks, so that millions of lines never need the doubling of a growing vector.
struct HeldLine {
    std::size_t offset;
    std::uint32_t length;
    std::uint32_t number;
    std::array<char, kUpcLength> upc;
    std::uint8_t upcLength;

    std::string_view upcText() const { return std::string_view(upc.data(), upcLength); }
};

class HeldLines {
public:
    explicit HeldLines(std::string_view text) : text_(text)
    {
        lines_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    }

    void add(const SelectionLine& line)
    {
        if (line.text.size() > UINT32_MAX || line.number > UINT32_MAX)
            throw Error("The catalog selection is too large to be stored");
        HeldLine held {static_cast<std::size_t>(line.text.data() - text_.data()),
                       static_cast<std::uint32_t>(line.text.size()), static_cast<std::uint32_t>(line.number),
                       line.upcChars, static_cast<std::uint8_t>(line.upcLength)};
        lines_.push_back(held);
    }

    // In the order of the UPC index; lines of the same UPC keep their order, so the later line still
    // wins. Storing in key order keeps the index pages a long import touches, and those a walk in UPC
    // order reads afterwards, few and near each other. Sorted in place: no second copy.
    void sortByUpc()
    {
        std::sort(lines_.begin(), lines_.end(), [](const HeldLine& a, const HeldLine& b) {
            int order = a.upcText().compare(b.upcText());
            return order != 0 ? order < 0 : a.number < b.number;
        });
    }

    std::size_t size() const { return lines_.size(); }
    SelectionLine line(std::size_t at) const
    {
        const HeldLine& held = lines_[at];
        SelectionLine line;
        line.text = text_.substr(held.offset, held.length);
        line.number = held.number;
        line.upcChars = held.upc;
        line.upcLength = held.upcLength;
        return line;
    }

private:
    std::string_view text_;
    std::vector<HeldLine> lines_;
};

// The TRImport field of every catalog column, looked up once per import.
using ColumnFields = std::array<db::Field*, kColumnCount>;

ColumnFields fieldsOf(db::Table& trimport)
{
    ColumnFields fields {};
    for (const ColumnDefinition& definition : selectionColumns())
        fields[static_cast<std::size_t>(definition.column)] = &trimport.field(definition.field);
    return fields;
}

// Edits the row of the line's UPC, or appends one: every column the header names, a price only
// when the line gives one. A row that cannot be posted is dropped, not left half-written.
void store(db::Table& trimport, const ColumnFields& fields, const SelectionRow& row)
{
    db::Field& upc = *fields[static_cast<std::size_t>(Column::UPC)];
    trimport.setKey();
    upc.setString(row.upc());
    bool existing = trimport.gotoKey();
    try {
        if (existing) {
            trimport.edit();
        } else {
            trimport.append();
            upc.setString(row.upc());
        }
        for (const ColumnDefinition& definition : selectionColumns()) {
            if (definition.column == Column::UPC)
                continue;
            db::Field& field = *fields[static_cast<std::size_t>(definition.column)];
            if (definition.isNumber) {
                if (std::optional<double> number = row.number(definition.column))
                    field.setFloat(*number);
            } else if (const std::optional<std::string>& text = row.text(definition.column)) {
                field.setString(*text);
            }
        }
        trimport.post();
    } catch (...) {
        trimport.cancel();
        throw;
    }
}

std::string linesText(std::size_t lines) { return lines == 1 ? "1 line" : std::to_string(lines) + " lines"; }

// "1 line of the selection was stored", "3 lines of the selection were stored".
std::string storedLines(std::size_t lines)
{
    return linesText(lines) + " of the selection " + (lines == 1 ? "was" : "were") + " stored.";
}

// An error's text as a sentence of a longer message.
std::string sentence(std::string text)
{
    if (!text.empty() && text.back() != '.')
        text += '.';
    return text;
}

std::string stoppedAt(std::size_t line) { return "line " + std::to_string(line) + " of the catalog selection"; }

ImportResult importLines(std::string_view text, db::Database& privateStore, db::Table& trimport,
                         const NumberConversion& toNumber, const ImportProgress& progress)
{
    ImportResult result;
    // Every line up to the first that cannot be stored; the lines before it are stored all the same.
    SelectionReader reader(text, toNumber);
    HeldLines lines(text);
    std::optional<SelectionError> stop;
    try {
        while (std::optional<SelectionLine> line = reader.nextLine())
            lines.add(*line);
    } catch (const SelectionError& error) {
        stop = error;
    }
    lines.sortByUpc();
    const std::string noneStored = lines.size() == 1 ? "the 1 line of this selection was not stored."
                                                      : "none of the " + linesText(lines.size()) +
                                                            " of this selection were stored.";

    bool undone = false;
    try {
        db::LongRun run(privateStore);
        db::ControlsDisabled quiet(trimport); // grids over the selection repaint once, at the end
        std::size_t storing = 0;              // the line being stored when an error ends the run
        try {
            trimport.open();
            ColumnFields fields = fieldsOf(trimport);
            SelectionRow row;
            for (std::size_t at = 0; at < lines.size(); ++at) {
                SelectionLine line = lines.line(at);
                storing = line.number;
                reader.read(line, row);
                store(trimport, fields, row);
                ++result.stored;
                if (progress)
                    progress(result.stored);
            }
        } catch (const std::exception& error) {
            // Out of memory ends the run like any other error: the rows stored so far are committed.
            std::string what = dynamic_cast<const std::bad_alloc*>(&error)
                                   ? std::string("There is not enough memory to store the catalog selection.")
                                   : sentence(error.what());
            undone = run.undone();
            if (undone) {
                result.error = what + " The data store undid the import: " + noneStored;
                result.stored = 0;
            } else if (storing) {
                result.error = what + " The import stopped at " + stoppedAt(storing) + "; " +
                               storedLines(result.stored);
            } else {
                result.error = what;
            }
            result.errorLine = storing;
            if (const auto* stored = dynamic_cast<const Error*>(&error))
                result.errorKind = stored->kind();
        }
        // The rows stored before an error stay: the run is committed either way.
        run.commit();
    } catch (const Error& error) {
        // The commit failed, or the run could not start or was undone: nothing of this import was kept.
        // A run undone by SQLite was reported above already, with the error that made it undo.
        if (!undone) {
            result.error = (result.error ? *result.error + " " : std::string()) + error.what() + "; " + noneStored;
            result.errorKind = error.kind();
        }
        result.stored = 0;
    }
    if (stop && !result.error) {
        result.error = stop->what();
        result.errorLine = stop->line();
    }
    return result;
}

} // namespace

ImportResult importSelection(std::string_view block, data::TDMKATLEX& dm, const NumberConversion& toNumber,
                             const ImportProgress& progress)
{
    if (!dm.TRImport) {
        ImportResult result;
        result.error = "The catalog selection cannot be stored: the private data store is not connected.";
        return result;
    }
    try {
        return importLines(zeroTerminated(block), dm.ptrdata, *dm.TRImport, toNumber, progress);
    } catch (const std::bad_alloc&) {
        // Before the run began: holding the lines took more memory than there is.
        ImportResult result;
        result.error = "There is not enough memory to read the catalog selection; none of it was stored.";
        return result;
    }
}

} // namespace pond::link
