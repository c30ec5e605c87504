#pragma once
// What the benchmarks share: timing, an order of keys unrelated to the order of insertion, their
// options and a scratch folder of their own.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// FNV-1a over a sequence of texts, each closed by a byte no text of ours holds, so that "AB"+"C"
// and "A"+"BC" differ.
class Digest {
public:
    void add(std::string_view text)
    {
        for (char c : text)
            mix(static_cast<unsigned char>(c));
        mix(0xff);
    }
    std::uint64_t value() const { return value_; }

private:
    void mix(unsigned byte) { value_ = (value_ ^ byte) * 1099511628211ull; }
    std::uint64_t value_ = 14695981039346656037ull;
};

// The digest of a file's bytes (a log file, say); of nothing when the file is missing.
inline std::uint64_t fileDigest(const std::filesystem::path& file)
{
    Digest digest;
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    digest.add(bytes);
    return digest.value();
}

// What one side left behind, as named digests (of a host table's file, a link file, a log file).
using EndState = std::vector<std::pair<std::string, std::uint64_t>>;

// Ends the benchmark with a clear line unless both sides left the same end state: a ratio against
// a raw program that did other work would mean nothing.
inline void requireSameEndState(const std::string& benchmark, const std::string& workload, const EndState& layer,
                                const EndState& raw)
{
    bool same = layer.size() == raw.size();
    for (size_t i = 0; same && i < layer.size(); ++i)
        same = layer[i] == raw[i];
    if (same)
        return;
    std::string differing;
    for (size_t i = 0; i < layer.size() || i < raw.size(); ++i)
        if (i >= layer.size() || i >= raw.size() || layer[i] != raw[i])
            differing += (differing.empty() ? "" : ", ") + (i < layer.size() ? layer[i].first : raw[i].first);
    std::fprintf(stderr, "%s: FAILED: %s: the layer and raw SQLite left different end states (%s)\n",
                 benchmark.c_str(), workload.c_str(), differing.c_str());
    std::exit(1);
}

struct Options {
    long long rows;
    std::string suffix; // appended to every line's name, e.g. "_wine"
    int rounds = 3;     // the best of this many rounds counts
};

// --rows N, --suffix TEXT, --rounds R (`defaultRounds` without it). Anything else, fewer than
// `fewestRows` rows or no round prints the usage and ends the program with 2.
inline Options parseOptions(int argc, char** argv, const char* name, long long defaultRows, long long fewestRows,
                            int defaultRounds = 3)
{
    Options options{defaultRows, {}, defaultRounds};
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
