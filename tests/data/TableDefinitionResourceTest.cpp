// Reads the vendor master's table definition back out of the built DLL.
#include "data/VendorLayout.h"
#include "tools/demoinstall/HostInstallation.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pond::data {
namespace {

// Takes values off the front of a byte buffer, moving one shared position forward. Reading past
// the end throws, which GoogleTest reports as a failure of the test.
class Reader {
public:
    explicit Reader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    // The comma operator runs the check before the byte is fetched, so the position does not move
    // when the check throws.
    std::uint8_t byte() { return need(1), bytes_[pos_++]; }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    std::uint32_t dword() { return word() | static_cast<std::uint32_t>(word()) << 16; }
    std::string text(size_t length)
    {
        need(length);
        std::string value(bytes_.begin() + pos_, bytes_.begin() + pos_ + length);
        pos_ += length;
        return value;
    }
    size_t position() const { return pos_; }

private:
    void need(size_t n)
    {
        if (pos_ + n > bytes_.size())
            throw std::runtime_error("resource ends at " + std::to_string(bytes_.size()));
    }
    std::vector<std::uint8_t> bytes_;
    size_t pos_ = 0;
};

// Returns a copy of the resource, or an empty vector when the library has none of that name. The
// test's size check then reports it.
std::vector<std::uint8_t> resourceOfBuiltLibrary(const char* name)
{
    std::string dll = tools::programFolder() + "Pondrick.dll";
    // Mapped as data, the library runs none of its code and needs none of its imports.
    HMODULE module = LoadLibraryExA(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        throw std::runtime_error("cannot load " + dll);
    std::vector<std::uint8_t> bytes;
    if (HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(10) /* RT_RCDATA */)) {
        auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
        // Copied before FreeLibrary, after which the pointer into the module is no longer valid.
        bytes.assign(data, data + SizeofResource(module, found));
    }
    FreeLibrary(module);
    return bytes;
}

struct Codes {
    std::uint32_t logical;
    std::uint16_t storage;
};

// The engine's codes, written out here rather than taken from the generator.
Codes expectedCodes(FieldKind kind)
{
    // Small and long integers share storage code 1 and differ in the logical code alone.
    switch (kind) {
    case FieldKind::String: return {1, 11};
    case FieldKind::Date: return {2, 3};
    case FieldKind::SmallInt: return {5, 1};
    case FieldKind::Integer: return {6, 1};
    case FieldKind::Float: return {7, 2};
    case FieldKind::Time: return {10, 4};
    }
    // For a value outside the listed kinds.
    return {0, 0};
}

// One field's description. size and length can differ: VENDOR has size 10 and length 11, with room
// for a terminating zero, and VONEINV has size 2 but length 1.
struct Entry {
    int number;
    std::string name;
    std::uint32_t logical, size;
    std::uint16_t offset, length, storage, lengthAgain;
};

TEST(TableDefinitionResource, DescribesTheVendorMasterRecordFieldByField)
{
    std::vector<std::uint8_t> bytes = resourceOfBuiltLibrary("MASTER_APM_R9");
    // The parts add up to this: 19 bytes of header, 3147 for the 125 entries and 5 at the end.
    // Fatal, since the reads below rely on it.
    ASSERT_EQ(bytes.size(), 3171u);
    Reader in(bytes);

    // The length of the name that follows; the entries' names are stored the same way.
    EXPECT_EQ(in.byte(), 13);
    EXPECT_EQ(in.text(13), "MASTER_APM_R9");
    EXPECT_EQ(in.text(4), "0002");
    EXPECT_EQ(in.byte(), 0);

    std::vector<Entry> entries;
    for (int i = 0; i < 125; ++i) {
        Entry e;
        // Each value is read in a statement of its own, because every read moves the position and
        // the order of the reads is the order in the resource.
        e.number = in.word();
        e.name = in.text(in.byte());
        e.logical = in.dword();
        e.size = in.dword();
        e.offset = in.word();
        e.length = in.word();
        e.storage = in.word();
        e.lengthAgain = in.word();
        entries.push_back(e);
    }
    EXPECT_EQ(in.position(), 3166u);
    // The explicit length keeps the final zero byte, which a plain literal would lose.
    EXPECT_EQ(in.text(5), std::string("ABCD\0", 5));

    // Where the next field must start, as the sum of the lengths so far: VENDOR takes 11 bytes
    // from 0, so VNAME starts at 11 and the third field at 42. At the end it is the length of the
    // record.
    int offset = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const RecordField& declared = kVendorFields[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.number, static_cast<int>(i) + 1);
        EXPECT_EQ(e.name, declared.name);
        EXPECT_EQ(e.logical, expectedCodes(declared.kind).logical);
        EXPECT_EQ(e.storage, expectedCodes(declared.kind).storage);
        EXPECT_EQ(e.size, static_cast<std::uint32_t>(declared.size));
        EXPECT_EQ(e.offset, offset);
        EXPECT_EQ(e.length, declared.length);
        EXPECT_EQ(e.lengthAgain, e.length);
        offset += e.length;
    }
    EXPECT_EQ(offset, 1316);

    // A few entries as the host's layout has them.
    auto check = [&entries](int number, const char* name, std::uint32_t logical, std::uint32_t size,
                            std::uint16_t offset, std::uint16_t length, std::uint16_t storage) {
        // Field numbers start at 1, the vector at 0.
        const Entry& e = entries[number - 1];
        EXPECT_EQ(e.name, name);
        EXPECT_EQ(e.logical, logical) << name;
        EXPECT_EQ(e.size, size) << name;
        EXPECT_EQ(e.offset, offset) << name;
        EXPECT_EQ(e.length, length) << name;
        EXPECT_EQ(e.storage, storage) << name;
    };
    // These figures are written out because the loop above compares the resource with
    // kVendorFields and would not notice a mistake that both share.
    check(1, "VENDOR", 1, 10, 0, 11, 11);
    check(2, "VNAME", 1, 30, 11, 31, 11);
    check(33, "VONEINV", 5, 2, 445, 1, 1);
    check(47, "VDECLDT", 2, 4, 556, 4, 3);
    check(65, "VAUTO", 6, 4, 708, 4, 1);
    check(116, "VINCLD", 5, 2, 1209, 1, 1);
    check(122, "VCOMPID", 1, 36, 1250, 37, 11);
    // The last field: 1312 plus its 4 bytes gives the 1316 checked above.
    check(125, "VTSTMP", 10, 4, 1312, 4, 4);
}

} // namespace
} // namespace pond::data
