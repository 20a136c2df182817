#ifndef BENCHRATIO_H
#define BENCHRATIO_H

// Shared main for the benchmarks: every family is registered as "<family>/ours" and
// "<family>/raw" (the plain library call on the same frame); after the usual table, one line per
// family gives ours / raw.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

// A figure timed outside the benchmark loop (a one-off job, e.g. files to result), named like a
// run, "<family>/ours" or "<family>/raw". scripts/bench.sh collects these through the file named
// by CORVANTA_BENCH_FIGURES into its summary table beside Google Benchmark's JSON output.
inline void benchFigure(const std::string& name, double seconds)
{
    const char* path = std::getenv("CORVANTA_BENCH_FIGURES");
    if (!path || !*path)
        return;
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\t%.9g\n", name.c_str(), seconds);
        std::fclose(file);
    }
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the median stands for the family; the single runs and the other
            // aggregates (mean, deviation) would overwrite it.
            const bool repeated = run.repetitions > 1;
            if (repeated && (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median"))
                continue;
            const std::string name = run.run_name.str();
            const size_t slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            const std::string family = name.substr(0, slash);
            const std::string side = name.substr(slash + 1, name.find('/', slash + 1) - slash - 1);
            times[family][side] = run.GetAdjustedRealTime();
        }
    }

    void printRatios() const
    {
        std::printf("\n%-40s %10s\n", "family", "ours/raw");
        for (const auto& [family, sides] : times) {
            const auto ours = sides.find("ours"), raw = sides.find("raw");
            if (ours != sides.end() && raw != sides.end() && raw->second > 0)
                std::printf("%-40s %10.3f\n", family.c_str(), ours->second / raw->second);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> times;
};

#define CORVANTA_BENCH_MAIN()                                                                                          \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        benchmark::Initialize(&argc, argv);                                                                            \
        RatioReporter reporter;                                                                                        \
        benchmark::RunSpecifiedBenchmarks(&reporter);                                                                  \
        reporter.printRatios();                                                                                        \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }

#endif
