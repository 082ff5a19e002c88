/*
 * Planning helpers shared by the store writers. planSessionSizes splits a byte budget into session
 * sizes. planSessionStart and planProject pick a time and a project index for each session.
 * fitSize limits a sampled piece to what is left of a session, and indexAtQuantile picks a
 * representative session. Every draw comes from the SyntheticRandom passed in. parallelFor hands
 * indices to threads through one shared atomic counter and rethrows the first exception once every
 * thread has joined.
 */
#include "StoreContext.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <numeric>
#include <thread>

namespace tolva::bench {

std::vector<std::uint64_t> planSessionSizes(SyntheticRandom& random, std::uint64_t budget, double median,
                                            double sigma, double minimum, double maximum, int hugeCount,
                                            double hugeShare) {
    std::vector<std::uint64_t> sizes;
    if (budget == 0) return sizes;
    // The huge share is taken off first, and it goes back to the ordinary sessions when hugeCount
    // is zero or negative. Example: a budget of 1,000,000 with hugeShare 0.1 leaves 900,000 for
    // ordinary sessions.
    auto hugeBudget = static_cast<std::uint64_t>(static_cast<double>(budget) * hugeShare);
    if (hugeCount <= 0) hugeBudget = 0;
    std::uint64_t ordinaryBudget = budget - hugeBudget;
    std::uint64_t planned = 0;
    while (planned < ordinaryBudget) {
        auto size = static_cast<std::uint64_t>(random.logNormal(median, sigma, minimum, maximum));
        // The last session is clipped to what remains and then raised back to the minimum. The
        // total can therefore overshoot: with 300 bytes left and a minimum of 1000, the last
        // session is 1000 bytes.
        size = std::min(size, ordinaryBudget - planned);
        size = std::max<std::uint64_t>(size, static_cast<std::uint64_t>(minimum));
        sizes.push_back(size);
        planned += size;
    }
    // Each huge session gets hugeBudget / hugeCount, so integer division can drop up to hugeCount
    // - 1 bytes. below(size + 1) lets a huge session land at the very end too.
    for (int i = 0; i < hugeCount && hugeBudget > 0; ++i) {
        // Huge sessions sit among the others, not at the end.
        std::size_t at = random.below(sizes.size() + 1);
        sizes.insert(sizes.begin() + static_cast<std::ptrdiff_t>(at),
                     hugeBudget / static_cast<std::uint64_t>(hugeCount));
    }
    return sizes;
}

std::int64_t planSessionStart(SyntheticRandom& random) {
    // The square root leans towards the end of the span: usage grows over time.
    double dayFraction = std::sqrt(random.unit());
    // day lies in [0, kSpanDays - 1). Example: unit() = 0.25 gives a fraction of 0.5 and day 149.
    auto day = static_cast<std::int64_t>(dayFraction * (kSpanDays - 1));
    // 85% of sessions start between 8 and 19 o'clock inclusive; the rest start at any hour.
    std::int64_t hour = random.chance(0.85) ? random.between(8, 19) : random.between(0, 23);
    std::int64_t millis = ((day * 24 + hour) * 60 + random.between(0, 59)) * 60000 + random.between(0, 59999);
    return kFirstSessionMillis + millis;
}

std::size_t planProject(SyntheticRandom& random, std::size_t projectCount) {
    if (projectCount == 0) return 0;
    // Cubing pushes indices towards zero. Half of all draws (u < 0.5) land in the first eighth of
    // the projects, and u = 0.5 with 40 projects gives index 5.
    double u = random.unit();
    return std::min(projectCount - 1,
                    static_cast<std::size_t>(u * u * u * static_cast<double>(projectCount)));
}

void parallelFor(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> nextIndex{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto run = [&] {
        for (;;) {
            // fetch_add hands each index to exactly one thread.
            std::size_t i = nextIndex.fetch_add(1);
            if (i >= count) return;
            try {
                work(i);
            } catch (...) {
                std::lock_guard lock(failureLock);
                if (!failure) failure = std::current_exception();
                // Setting nextIndex to count makes the other threads stop after their current
                // item. Only the first exception is kept.
                nextIndex = count;
                return;
            }
        }
    };
    // The calling thread is one of the workers, and the thread count is clamped to at least 1 and
    // at most count. With count 0 only the caller runs, and it returns at once.
    unsigned threadCount = std::max(1u, std::min<unsigned>(workers, static_cast<unsigned>(count)));
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < threadCount; ++t) threads.emplace_back(run);
    run();
    for (auto& thread : threads) thread.join();
    // The exception is rethrown only after every thread has joined, so no thread outlives the
    // captured locals.
    if (failure) std::rethrow_exception(failure);
}

std::size_t fitSize(double sampled, std::uint64_t written, std::uint64_t target) {
    // A piece may take at most half of what is left. Example: target 10,000, written 9,000 and
    // sampled 2,000 give 500. Once the target is reached, the piece is 64 bytes.
    double room = written < target ? static_cast<double>(target - written) : 0;
    return static_cast<std::size_t>(std::max(64.0, std::min(sampled, room / 2)));
}

std::size_t indexAtQuantile(const std::vector<std::uint64_t>& sizes, double quantile) {
    if (sizes.empty()) return 0;
    std::vector<std::size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sizes[a] < sizes[b]; });
    // The result is an index into the unsorted sizes. With 5 sizes, quantile 0.5 picks sorted
    // position 2. The stable sort keeps equal sizes in their original order, so the choice is
    // repeatable.
    auto at = static_cast<std::size_t>(quantile * static_cast<double>(sizes.size() - 1));
    return order[at];
}

}  // namespace tolva::bench
