#pragma once
// What every source's store writer is given and what it reports back, and the planning helpers
// they share: how a byte budget splits into sessions of realistic sizes, when sessions happen and
// which project they belong to, and running independent pieces of work on several threads.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SyntheticRandom.h"

namespace tolva::bench {

// Sessions fall between this instant (2025-01-01T00:00:00Z) and kSpanDays later.
inline constexpr std::int64_t kFirstSessionMillis = 1735689600000;
inline constexpr int kSpanDays = 300;

struct SyntheticProject {
    std::string name;
    std::string path;  // the folder the user worked in, as the tools record it
};

struct StoreContext {
    std::filesystem::path home;  // absolute
    std::uint64_t budgetBytes = 0;
    SyntheticRandom random{0};
    const std::vector<SyntheticProject>* projects = nullptr;
    unsigned workers = 1;
};

struct StoreReport {
    explicit StoreReport(std::string sourceName = {}) : source(std::move(sourceName)) {}

    std::string source;
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    std::uint64_t conversations = 0;
    // Names and values the benchmark script reads (a conversation id to get, a file to append to).
    std::vector<std::pair<std::string, std::string>> facts;
};

// Session sizes that add up to about the budget: log-normally spread around the median, bounded
// to [minimum, maximum], plus `hugeCount` sessions that together take `hugeShare` of the budget.
// Never empty when the budget is above zero.
std::vector<std::uint64_t> planSessionSizes(SyntheticRandom& random, std::uint64_t budget, double median,
                                            double sigma, double minimum, double maximum, int hugeCount,
                                            double hugeShare);

// A session start: more sessions lately than long ago, at working hours more than at night.
std::int64_t planSessionStart(SyntheticRandom& random);

// A project index: a few projects take most sessions.
std::size_t planProject(SyntheticRandom& random, std::size_t projectCount);

// Calls work(i) for every i in [0, count) on up to `workers` threads; rethrows the first failure.
void parallelFor(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& work);

// A sampled size (of a tool output, an answer...) kept within what is left of a session's budget,
// so that sessions planned small stay small; never below 64 bytes.
std::size_t fitSize(double sampled, std::uint64_t written, std::uint64_t target);

// The index of the size closest to the given quantile of the sizes (0.5: the median session).
std::size_t indexAtQuantile(const std::vector<std::uint64_t>& sizes, double quantile);

}  // namespace tolva::bench
