#include "app/link/SelectionImport.h"

#include "app/link/Selection.h"
#include "platform/core/Errors.h"

#include <array>

namespace pond::link {

namespace {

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

} // namespace

ImportResult importSelection(std::string_view block, data::TDMKATLEX& dm, const NumberConversion& toNumber,
                             const ImportProgress& progress)
{
    ImportResult result;
    if (!dm.TRImport) {
        result.error = "The catalog selection cannot be stored: the private data store is not connected.";
        return result;
    }
    db::Table& trimport = *dm.TRImport;
    try {
        SelectionReader reader(zeroTerminated(block), toNumber);
        db::LongRun run(dm.ptrdata);
        db::ControlsDisabled quiet(trimport); // grids over the selection repaint once, at the end
        try {
            trimport.open();
            ColumnFields fields = fieldsOf(trimport);
            while (std::optional<SelectionRow> row = reader.next()) {
                store(trimport, fields, *row);
                ++result.stored;
                if (progress)
                    progress(result.stored);
            }
        } catch (const SelectionError& error) {
            result.error = error.what();
            result.errorLine = error.line();
        } catch (const Error& error) {
            result.error = error.what();
        }
        // The rows stored before an error stay: the run is committed either way.
        run.finish();
    } catch (const Error& error) {
        // The commit failed, or the run could not start: nothing of this import was kept.
        result.error = error.what();
        result.stored = 0;
    }
    return result;
}

} // namespace pond::link
