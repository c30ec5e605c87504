#pragma once
// A disk that fills up, for the tests of what the add-on does when writes fail part-way, in two forms.
// On a small file system drive S: is one of its own (a tmpfs the test fixture mounts, where the
// machine allows mounting), and `leaveFree` fills it with a ballast file up to the bytes asked for.
// With failing writes injected S: may be any folder, and the same call makes this process's writes to
// files fail with ERROR_DISK_FULL once that many bytes more are written (its calls of WriteFile are
// routed through a counter).
#include <cstdint>
#include <string>

namespace pond::test {

class SmallDisk {
public:
    enum class Form { SmallFileSystem, InjectedFailures };
    explicit SmallDisk(Form form);
    ~SmallDisk(); // frees the space
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // "S:\", where the folders that must meet the full disk go.
    static std::string root() { return "S:\\"; }
    // False when a small file system was asked for and the machine has none.
    bool available() const { return available_; }
    // True on a real small file system, false when failing writes are injected.
    bool real() const { return real_; }

    // From now on only `bytes` more can be written below S: (give or take a page of the file system).
    void leaveFree(std::uint64_t bytes);
    // The space is there again.
    void freeSpace();

private:
    bool available_ = true;
    bool real_ = false;
    std::string ballast_;
};

// The bytes the files below `folder` take, counted recursively.
std::uint64_t folderSize(const std::string& folder);
// Every file below `folder`, as paths relative to it, sorted.
std::string listFiles(const std::string& folder);

} // namespace pond::test
