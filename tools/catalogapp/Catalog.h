#pragma once
// The catalog a stand-in catalog application shows: its file's lines, kept as they are so that a
// selection goes out byte for byte as the catalog holds it.
#include <cstddef>
#include <string>
#include <vector>

namespace pond::tools {

class Catalog {
public:
    // Text as generateCatalog writes it: header line, then one item per line.
    explicit Catalog(const std::string& text);
    static Catalog load(const std::string& path); // raises pond::Error when the file cannot be read

    const std::vector<std::string>& columns() const { return columns_; }
    std::size_t size() const { return lines_.size(); }
    const std::string& field(std::size_t row, std::size_t column) const; // empty past the row's end

    // The header line and the lines of the given rows (0-based, in the order given), each ended by CR LF.
    std::string selectionText(const std::vector<std::size_t>& rows) const;

private:
    std::string header_;
    std::vector<std::string> columns_;
    std::vector<std::string> lines_;
    std::vector<std::vector<std::string>> fields_;
};

} // namespace pond::tools
