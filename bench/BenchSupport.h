#pragma once
// What the benchmarks share: timing, an order of keys unrelated to the order of insertion, their
// options and a scratch folder of their own.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>
#include <string>

namespace pond::bench {

inline double secondsOf(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The i-th of `rows` keys in an order unrelated to i: a multiplier without a common factor with the
// row count makes this a permutation.
inline long long scattered(long long i, long long rows)
{
    static const long long multipliers[] = {7919, 7927, 7933};
    for (long long multiplier : multipliers)
        if (std::gcd(multiplier, rows) == 1)
            return (i * multiplier) % rows;
    return i;
}

struct Options {
    long long rows;
    std::string suffix; // appended to every line's name, e.g. "_wine"
    int rounds = 3;     // the best of this many rounds counts
};

// --rows N, --suffix TEXT, --rounds R. Anything else, fewer than `fewestRows` rows or no round
// prints the usage and ends the program with 2.
inline Options parseOptions(int argc, char** argv, const char* name, long long defaultRows, long long fewestRows)
{
    Options options{defaultRows, {}};
    bool ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        std::string arg = argv[i];
        if (arg == "--rows" && i + 1 < argc)
            options.rows = std::atoll(argv[++i]);
        else if (arg == "--suffix" && i + 1 < argc)
            options.suffix = argv[++i];
        else if (arg == "--rounds" && i + 1 < argc)
            options.rounds = std::atoi(argv[++i]);
        else
            ok = false;
    }
    if (!ok || options.rows < fewestRows || options.rounds < 1) {
        std::fprintf(stderr, "usage: %s [--rows N (at least %lld)] [--suffix TEXT] [--rounds R]\n", name, fewestRows);
        std::exit(2);
    }
    return options;
}

// A new folder below the temporary folder, removed with everything in it when the object goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix)
        : path_(std::filesystem::temp_directory_path() / (prefix + std::to_string(std::random_device()())))
    {
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace pond::bench
