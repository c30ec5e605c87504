/*
 * Splits tab-separated text into a header with its column names and, for each later line that is
 * not empty, keeps both the raw line and its fields. The two row vectors grow together, so one row
 * index means the same item in field and in selectionText. Loading reads the whole file and passes
 * it to the constructor, after which nothing changes the catalog.
 */
#include "Catalog.h"

#include "platform/core/Errors.h"

#include <fstream>
#include <sstream>

namespace pond::tools {

namespace {

// A TAB ends a field rather than separating two: "a", TAB, TAB gives "a" and an empty field, not
// three fields.
std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t tab = line.find('\t', start);
        if (tab == std::string::npos)
            tab = line.size();
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    return fields;
}

} // namespace

Catalog::Catalog(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (first) {
            header_ = line;
            columns_ = fieldsOf(line);
            first = false;
        } else if (!line.empty()) {
            fields_.push_back(fieldsOf(line));
            // The move comes last because the split above still needs the text; getline then
            // refills the emptied string.
            lines_.push_back(std::move(line));
        }
    }
}

Catalog Catalog::load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error("Could not read the catalog file " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return Catalog(text.str());
}

const std::string& Catalog::field(std::size_t row, std::size_t column) const
{
    // Static, so the reference returned for a short row stays valid after the call. A bad row
    // number throws instead.
    static const std::string none;
    const std::vector<std::string>& fields = fields_.at(row);
    return column < fields.size() ? fields[column] : none;
}

std::string Catalog::selectionText(const std::vector<std::size_t>& rows) const
{
    std::string text = header_ + "\r\n";
    for (std::size_t row : rows)
        text += lines_.at(row) + "\r\n";
    return text;
}

} // namespace pond::tools
