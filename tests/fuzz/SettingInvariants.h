#pragma once
// What must hold for any value whatever of the settings the add-on reads: the INI files (the host's
// TS.INI and TSWIN.INI, the catalog products' files in the Windows folder) and its registry values
// (window placement, saved choices, stored grid layouts, database names). Checked by the INI and the
// registry fuzzers and by the replay of their corpora. Each value gives its setting or its default.
#include "link/ProductCommand.h"
#include "platform/core/Errors.h"
#include "platform/core/ShortDate.h"
#include "platform/core/Text.h"
#include "platform/db/Aliases.h"
#include "platform/ui/grid/Columns.h"

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace pond::fuzz {

// One input holds one value per line ("\n"); values beyond those a reader takes are left alone.
inline std::vector<std::string_view> settingValues(std::string_view input)
{
    std::vector<std::string_view> values;
    for (std::size_t start = 0;;) {
        std::size_t end = input.find('\n', start);
        values.push_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return values;
        start = end + 1;
    }
}

inline std::string_view valueAt(const std::vector<std::string_view>& values, std::size_t i)
{
    return i < values.size() ? values[i] : std::string_view();
}

// The number a settings value spells, read the plain way: blanks and tabs around, one optional sign,
// digits, within the range of int.
inline std::optional<int> plainSettingNumber(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        value = value * 10 + (c - '0');
        if (value > 2147483648LL)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value < -2147483648LL || value > 2147483647LL)
        return std::nullopt;
    return static_cast<int>(value);
}

inline std::string numberViolation(std::string_view text)
{
    if (settingNumber(text) == plainSettingNumber(text))
        return {};
    return "the number in \"" + std::string(text.substr(0, 40)) + "\"";
}

// ---------------------------------------------------------------- INI files

// Values: TS.INI's "Preferences Storage" and "Date Style", TSWIN.INI's "Date Style", and a catalog
// product's "Directory".
inline std::string iniValuesViolation(std::string_view input)
{
    const std::vector<std::string_view> values = settingValues(input);
    for (std::size_t i = 0; i < 3; ++i)
        if (std::string violation = numberViolation(valueAt(values, i)); !violation.empty())
            return violation;
    // As TTSSet reads them: a missing or unreadable value is 1.
    int storage = settingNumber(valueAt(values, 0)).value_or(1);
    int style = settingNumber(valueAt(values, storage == 1 ? 1 : 2)).value_or(1);
    const std::string format = hostDateStyleFormat(style);
    static const char* const formats[] = {"mm-dd-yyyy", "dd-mm-yyyy", "yyyy-mm-dd",
                                          "mm/dd/yyyy", "dd/mm/yyyy", "yyyy/mm/dd"};
    if (std::find(std::begin(formats), std::end(formats), format) == std::end(formats))
        return "date style " + std::to_string(style) + " gives the format \"" + format + "\"";
    const Date day{2026, 12, 24};
    if (parseDate(formatDate(day, format), format) != day)
        return "dates do not read back in the format " + format;

    const std::string command = link::productCommand(valueAt(values, 3), "TFWELEC.EXE");
    if (command.size() < 11 || command.compare(command.size() - 11, 11, "TFWELEC.EXE") != 0)
        return "a command that does not end with its program";
    std::optional<std::string> line = link::productCommandLine(command);
    bool onePath = std::none_of(command.begin(), command.end(),
                                [](char c) { return c == '"' || static_cast<unsigned char>(c) < ' '; });
    if (line.has_value() != onePath)
        return onePath ? "a program path refused" : "a command line that splits into program and arguments";
    if (line && (*line != "\"" + command + "\"" || std::count(line->begin(), line->end(), '"') != 2))
        return "a command line other than the quoted path";

    // The update run's control file goes to the drive of the product's folder.
    const std::string drive = link::driveOf(command);
    if (command.compare(0, drive.size(), drive) != 0)
        return "a drive that is not the start of its path";
    if (drive.size() == 2) {
        if (drive[1] != ':' || !((drive[0] >= 'A' && drive[0] <= 'Z') || (drive[0] >= 'a' && drive[0] <= 'z')))
            return "a drive \"" + drive + "\" that is no letter";
    } else if (!drive.empty()) {
        std::size_t share = drive.find('\\', 2);
        if (!drive.starts_with("\\\\") || share == std::string::npos || share == 2 || share + 1 == drive.size() ||
            drive.find('\\', share + 1) != std::string::npos)
            return "a drive \"" + drive.substr(0, 40) + "\" that is no server's share";
        const std::string_view server = std::string_view(drive).substr(2, share - 2);
        for (std::string_view name : {server, std::string_view(drive).substr(share + 1)})
            if (name == "." || name == ".." || name.find_first_of("?:") != std::string_view::npos)
                return "a drive \"" + drive.substr(0, 40) + "\" naming a device or another share";
    }
    return {};
}

// ---------------------------------------------------------------- registry values

namespace detail {

// Window placement: "Top", "Left", "Height", "Width", "Initmax", each a string holding a number.
inline std::string placementViolation(const std::vector<std::string_view>& values)
{
    for (std::size_t i = 0; i < 5; ++i)
        if (std::string violation = numberViolation(valueAt(values, i)); !violation.empty())
            return violation;
    return {};
}

// Saved choices: a DWORD, or a string holding the number of a radio group's item with nothing around it.
inline std::string choiceViolation(const std::vector<std::string_view>& values)
{
    for (std::string_view value : values) {
        bool blanksAround = !value.empty() && (value.front() == ' ' || value.front() == '\t' ||
                                               value.back() == ' ' || value.back() == '\t');
        std::optional<int> expected = blanksAround ? std::nullopt : plainSettingNumber(value);
        if (parseWholeNumber<int>(value) != expected)
            return "a choice read from \"" + std::string(value.substr(0, 40)) + "\"";
    }
    return {};
}

// Stored grid layouts: one value per column, "field;;width;;title", over a grid of four columns.
inline std::string layoutViolation(const std::vector<std::string_view>& values)
{
    using ui::grid::Column;
    using ui::grid::LayoutEntry;
    const std::vector<Column> columns{{.field = "VENDOR", .width = 10, .title = "Vendor", .readOnly = true},
                                      {.field = "VNAME", .width = 30, .title = "Vendor Name"},
                                      {.field = "itemcode", .width = 20, .title = "Item", .upperCase = true},
                                      {.field = "UseCODE", .width = 6, .title = "Use",
                                       .displayValues = {{"1", "Yes"}, {"0", "No"}}}};
    std::vector<LayoutEntry> stored;
    for (std::string_view value : values) {
        std::optional<LayoutEntry> entry = ui::grid::parseLayoutEntry(value);
        if (!entry)
            continue;
        if (entry->field.empty() || entry->field.find(";;") != std::string::npos || entry->width < 1 ||
            entry->width > 1000)
            return "a layout entry out of shape from \"" + std::string(value.substr(0, 40)) + "\"";
        std::optional<LayoutEntry> again = ui::grid::parseLayoutEntry(ui::grid::formatLayoutEntry(*entry));
        if (!again || again->field != entry->field || again->width != entry->width || again->title != entry->title)
            return "a layout entry that does not store back as it was read";
        stored.push_back(*entry);
    }
    for (bool addNewFields : {false, true}) {
        std::vector<Column> applied = ui::grid::applyLayout(columns, stored, addNewFields);
        if (applied.empty())
            return "a grid left without columns";
        if (addNewFields && applied.size() != columns.size())
            return "columns lost although new ones are added";
        std::vector<bool> seen(columns.size(), false);
        for (const Column& column : applied) {
            auto own = std::find_if(columns.begin(), columns.end(),
                                    [&](const Column& c) { return c.field == column.field; });
            if (own == columns.end())
                return "a column the grid does not have: " + column.field.substr(0, 40);
            std::size_t at = static_cast<std::size_t>(own - columns.begin());
            if (seen[at])
                return "column " + column.field + " shown twice";
            seen[at] = true;
            if (column.width < 1 || column.width > 1000)
                return "column " + column.field + " of width " + std::to_string(column.width);
            if (column.readOnly != own->readOnly || column.upperCase != own->upperCase ||
                column.displayValues != own->displayValues || column.button != own->button)
                return "column " + column.field + " lost what the code says about it";
        }
    }
    return {};
}

// Database names: the values of a name's key as the registry hands them over ("name=value" per
// line), and the same lines registered as a new name.
inline std::string aliasViolation(const std::vector<std::string_view>& values)
{
    db::AliasParameters stored;
    std::vector<std::string> lines;
    for (std::string_view value : values) {
        std::size_t equals = value.find('=');
        stored.emplace_back(std::string(value.substr(0, equals)),
                            equals == std::string_view::npos ? std::string() : std::string(value.substr(equals + 1)));
        lines.emplace_back(value);
    }
    db::MemoryAliasStore store;
    store.save("KatlexData", stored);
    db::Session session(store);
    try {
        db::AliasFolders folders = session.folders("katlexdata");
        if (folders.dictionaryFolder.empty() || folders.dataFolder.empty())
            return "a database name with an empty folder";
    } catch (const Error&) {
    }

    const std::string name(valueAt(values, 0).substr(0, 80));
    bool registered = false;
    try {
        session.addAlias(name, std::vector<std::string>(lines.begin() + 1, lines.end()));
        registered = true;
    } catch (const Error&) {
    }
    if (!registered)
        return name.empty() || !session.isAlias(name) || equalsIgnoringCase(name, "KatlexData")
                   ? std::string()
                   : "a refused name stored anyway";
    if (!session.isAlias(name))
        return "a registered name not found";
    for (const auto& [key, value] : session.parameters(name)) {
        bool known = false;
        for (const char* k : {"DDF_PATH", "PATH", "BOUND", "INTEGRITY", "Create_DDF"})
            known = known || key == k;
        if (!known || value.find('\0') != std::string::npos)
            return "a parameter \"" + key.substr(0, 40) + "\" stored for a new name";
    }
    return {};
}

} // namespace detail

// Values: the placement's five (Top, Left, Height, Width, Initmax); every value also as a saved choice,
// as a stored grid layout's column, and as a database name's value; the first line also as a new
// database name with the rest as its lines.
inline std::string registryValuesViolation(std::string_view input)
{
    const std::vector<std::string_view> values = settingValues(input);
    try {
        for (auto check : {&detail::placementViolation, &detail::choiceViolation, &detail::layoutViolation,
                           &detail::aliasViolation})
            if (std::string violation = check(values); !violation.empty())
                return violation;
    } catch (const Error& error) {
        return std::string("an error where a default belongs: ") + error.what();
    } catch (const std::exception& other) {
        return std::string("an exception other than pond::Error: ") + other.what();
    }
    return {};
}

inline std::string iniInputViolation(std::string_view input)
{
    try {
        return iniValuesViolation(input);
    } catch (const std::exception& other) {
        return std::string("an exception where a default belongs: ") + other.what();
    }
}

} // namespace pond::fuzz
