// The link suggestions on a generated host and catalog (tests/linkwindows/SuggestionCatalog.h): N
// catalog rows against N host items, 2 N supplier rows and their vendors, the catalog drawn from the
// host with the differences real catalogs show and with rows the host has no item for. Nothing is
// written, so the reference is no SQLite program but the exact auto-reconcile's matching on the same
// rows, in memory, measured in the same run.
//     suggest_time rows=N ratio=R             R = suggestion time / exact matching time, at N
//     suggest_time_growth rows=N ratio=G      G = suggestion time at N / at N / 2
//     suggest_memory rows=N ratio=M           M = peak memory at N / at N / 2 (the host's size doubles)
//     suggest_quality_T rows=N ratio=Q precision=P recall=R exact_recall=E
//                                             at confidence T (99, 95, 90): P, R of the best suggestions
//                                             (R of the rows with a true item), E the exact matching's
//                                             recall, Q = R / E
//     suggest_vendors rows=N ratio=Q precision=P recall=R   the same for the manufacturers at 0.95
// The table of every threshold and of each kind of difference goes to standard error, with the seconds.
#include "BenchSupport.h"
#include "PeakMemory.h"

#include "tests/linkwindows/SuggestionCatalog.h"

#include <cstdio>
#include <map>
#include <string>


using namespace pond;
using namespace pond::links;

namespace {


struct Measured {
    double seconds = 0, exactSeconds = 0, peak = 0;
    testing::GeneratedCatalog catalog;
    SuggestionRun items, vendors;
    std::vector<std::string> exact;
};

testing::CatalogPlan planFor(long long rows)
{
    testing::CatalogPlan plan;
    plan.seed = 20270102;
    plan.catalogRows = static_cast<size_t>(rows);
    // The catalog rows are drawn from the items not linked before: the host holds enough of them.
    plan.items = static_cast<size_t>(rows);
    plan.alreadyLinked = 0.05;
    return plan;
}

Measured measure(long long rows, int rounds)
{
    Measured m;
    testing::CatalogPlan plan = planFor(rows);
    m.catalog = testing::generateCatalog(plan);
    NoFeedback quiet;
    m.seconds = 1e300;
    m.exactSeconds = 1e300;
    for (int round = 0; round < rounds; ++round) {
        m.seconds = std::min(m.seconds, bench::secondsOf([&] { m.items = suggestItems(m.catalog.items, {}, quiet); }));
        m.exactSeconds = std::min(m.exactSeconds, bench::secondsOf([&] { m.exact = testing::exactReconcile(m.catalog.items); }));
    }
    m.vendors = suggestVendors(m.catalog.vendors, {}, quiet);
    m.peak = bench::peakMiB();
    return m;
}

std::vector<std::string> catalogCodes(const ItemSuggestionInput& in)
{
    std::vector<std::string> codes;
    for (const CatalogItem& row : in.catalog)
        codes.push_back(row.katlexcode);
    return codes;
}

testing::Quality exactQuality(const Measured& m)
{
    testing::Quality q;
    for (size_t i = 0; i < m.exact.size(); ++i) {
        if (!m.catalog.itemTruth[i].empty())
            ++q.withTrueMatch;
        if (!m.exact[i].empty())
            (m.exact[i] == m.catalog.itemTruth[i] ? q.right : q.wrong)++;
    }
    return q;
}

// Per kind of difference: the rows, and how many the best suggestion at 0.95 gets right or wrong.
void kindTable(const Measured& m)
{
    std::map<std::string, std::string> best;
    for (const CatalogRowSuggestions& row : m.items.rows)
        if (row.suggestions.front().confidence >= 0.95)
            best.emplace(row.catalogCode, row.suggestions.front().code);
    struct Count {
        size_t rows = 0, right = 0, wrong = 0, exact = 0;
    };
    std::map<std::string, Count> kinds;
    const auto& in = m.catalog.items;
    for (size_t i = 0; i < in.catalog.size(); ++i) {
        Count& c = kinds[m.catalog.itemKind[i]];
        ++c.rows;
        auto found = best.find(in.catalog[i].katlexcode);
        if (found != best.end())
            (found->second == m.catalog.itemTruth[i] ? c.right : c.wrong)++;
        if (!m.exact[i].empty() && m.exact[i] == m.catalog.itemTruth[i])
            ++c.exact;
    }
    // A few of the wrong suggestions at 0.95, to see what misled them.
    std::map<std::string, size_t> rowOf;
    for (size_t i = 0; i < m.catalog.items.catalog.size(); ++i)
        rowOf.emplace(m.catalog.items.catalog[i].katlexcode, i);
    size_t shown = 0;
    for (const CatalogRowSuggestions& row : m.items.rows) {
        const size_t i = rowOf[row.catalogCode];
        const LinkSuggestion& top = row.suggestions.front();
        if (top.confidence < 0.95 || top.code == m.catalog.itemTruth[i] || shown++ >= 6)
            continue;
        std::fprintf(stderr, "  wrong: %s %s \"%s\" (%s) -> %s \"%s\" %.3f: %s (true: %s)\n", row.catalogCode.c_str(),
                     row.catalogNumber.c_str(), row.catalogDescription.c_str(), m.catalog.itemKind[i].c_str(),
                     top.code.c_str(), top.description.c_str(), top.confidence, top.evidence.c_str(),
                     m.catalog.itemTruth[i].c_str());
    }
    std::fprintf(stderr, "  %-22s %7s %9s %9s %9s\n", "kind", "rows", "right@95", "wrong@95", "exact");
    for (const auto& [kind, c] : kinds)
        std::fprintf(stderr, "  %-22s %7zu %9zu %9zu %9zu\n", kind.c_str(), c.rows, c.right, c.wrong, c.exact);
}

} // namespace

int main(int argc, char** argv)
{
    bench::Options options = bench::parseOptions(argc, argv, "suggest_bench", 100000, 1000);
    const std::string& suffix = options.suffix;
    try {
        // Only the half's figures are kept: its rows are gone before the full size is measured.
        double halfPeak = 0, halfSeconds = 0;
        {
            const Measured half = measure(options.rows / 2, options.rounds);
            halfPeak = half.peak;
            halfSeconds = half.seconds;
        }
        Measured full = measure(options.rows, options.rounds);
        const auto codes = catalogCodes(full.catalog.items);
        const testing::Quality exact = exactQuality(full);
        std::fprintf(stderr,
                     "suggest_bench: %lld catalog rows, %zu items, %zu supplier rows, %zu vendors: suggestions %.2f s "
                     "(%.2f s at half), exact matching %.3f s, peak memory %.0f MiB (%.0f MiB at half)\n",
                     options.rows, full.catalog.items.items.size(), full.catalog.items.suppliers.size(),
                     full.catalog.vendors.vendors.size(), full.seconds, halfSeconds, full.exactSeconds, full.peak,
                     halfPeak);
        std::fprintf(stderr, "  %-10s %10s %8s\n", "threshold", "precision", "recall");
        for (double threshold : {0.99, 0.95, 0.90, 0.80, 0.50}) {
            const testing::Quality q = testing::quality(full.items, codes, full.catalog.itemTruth, threshold);
            std::fprintf(stderr, "  %-10.2f %9.2f%% %7.2f%%\n", threshold, 100 * q.precision(), 100 * q.recall());
        }
        std::fprintf(stderr, "  %-10s %9.2f%% %7.2f%%\n", "exact", 100 * exact.precision(), 100 * exact.recall());
        kindTable(full);

        std::printf("suggest_time%s rows=%lld ratio=%.2f seconds=%.2f\n", suffix.c_str(), options.rows,
                    full.seconds / full.exactSeconds, full.seconds);
        std::printf("suggest_time_growth%s rows=%lld ratio=%.2f\n", suffix.c_str(), options.rows, full.seconds / halfSeconds);
        std::printf("suggest_memory%s rows=%lld ratio=%.2f peak_mib=%.0f\n", suffix.c_str(), options.rows,
                    full.peak / halfPeak, full.peak);
        for (double threshold : {0.99, 0.95, 0.90}) {
            const testing::Quality q = testing::quality(full.items, codes, full.catalog.itemTruth, threshold);
            std::printf("suggest_quality_%d%s rows=%lld ratio=%.2f precision=%.4f recall=%.4f exact_recall=%.4f\n",
                        static_cast<int>(threshold * 100 + 0.5), suffix.c_str(), options.rows,
                        q.recall() / exact.recall(), q.precision(), q.recall(), exact.recall());
        }
        std::vector<std::string> makers;
        for (const Manufacturer& maker : full.catalog.vendors.manufacturers)
            makers.push_back(maker.code);
        const testing::Quality v = testing::quality(full.vendors, makers, full.catalog.vendorTruth, 0.95);
        const testing::Quality v90 = testing::quality(full.vendors, makers, full.catalog.vendorTruth, 0.90);
        std::fprintf(stderr, "  manufacturers: %zu, at 0.95 precision %.2f%% recall %.2f%%, at 0.90 %.2f%% %.2f%%\n",
                     makers.size(), 100 * v.precision(), 100 * v.recall(), 100 * v90.precision(), 100 * v90.recall());
        std::printf("suggest_vendors%s rows=%lld ratio=%.2f precision=%.4f recall=%.4f\n", suffix.c_str(), options.rows,
                    v.recall(), v.precision(), v.recall());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "suggest_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
