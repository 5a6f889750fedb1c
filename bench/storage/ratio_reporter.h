#pragma once

// A console reporter that prints the usual table, then the ratios between the
// fastest runs of pairs of benchmarks, in wall time or, for benchmarks that
// measure every thread of the process (MeasureProcessCPUTime), in CPU time:
// other work on a shared machine only ever makes a run slower, so the fastest
// runs compare best.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kavro::bench {

struct Ratio {
    const char* label;
    std::string measured;
    std::string baseline;
    double goal = 0; // 0: reported without a goal
};

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    enum class Clock { wall, cpu };

    explicit RatioReporter(std::vector<Ratio> ratios, Clock clock = Clock::wall)
        : m_ratios(std::move(ratios))
        , m_clock(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const double total = m_clock == Clock::cpu ? run.cpu_accumulated_time : run.real_accumulated_time;
            const double seconds = total / static_cast<double>(run.iterations);
            const auto [entry, added] = m_seconds.emplace(run.run_name.function_name, seconds);
            if (!added)
                entry->second = std::min(entry->second, seconds);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const Ratio& ratio : m_ratios)
            print(ratio);
    }

private:
    void print(const Ratio& ratio) const {
        const auto a = m_seconds.find(ratio.measured);
        const auto b = m_seconds.find(ratio.baseline);
        if (a == m_seconds.end() || b == m_seconds.end() || b->second <= 0)
            return;
        const double value = a->second / b->second;
        std::printf("ratio  %-48s %6.2fx  (%.3f ms / %.3f ms)", ratio.label, value, a->second * 1e3,
                    b->second * 1e3);
        if (ratio.goal > 0)
            std::printf("  (goal %.1fx: %s)", ratio.goal, value <= ratio.goal ? "met" : "NOT met");
        std::printf("\n");
    }

    std::vector<Ratio> m_ratios;
    Clock m_clock;
    std::map<std::string, double> m_seconds;
};

} // namespace kavro::bench
