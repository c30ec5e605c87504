// generate-tabledef OUTPUT: writes the vendor master's table-definition resource, which the DLL's
// resource script then takes in. Built for the machine that builds, so it runs in either tree.
#include "data/TableDefinition.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: generate-tabledef OUTPUT\n");
        return 2;
    }
    try {
        std::vector<std::uint8_t> bytes = pond::data::vendorTableDefinition();
        std::FILE* out = std::fopen(argv[1], "wb");
        if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
            std::fprintf(stderr, "generate-tabledef: could not write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "generate-tabledef: %s\n", e.what());
        return 1;
    }
    return 0;
}
