/*
 * Generates the whole synthetic home. It plans one shared project list from the root seed, then
 * runs the writer of each kSources entry with that source's byte budget and a random source forked
 * by the source's name. The reports are collected in table order. Each writer's random stream
 * depends only on the seed and the name, not on which other sources run or in which order.
 * manifestText turns the report into single-quoted shell assignments: per-store counts and facts
 * first, totals and the two marker words last.
 */
#include "SyntheticHome.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "StoreWriters.h"
#include "SyntheticText.h"

namespace tolva::bench {
namespace {

// Pairs the name used in options.megabytes and the manifest with the function that writes that
// source's store.
struct SourceEntry {
    const char* name;
    StoreReport (*write)(const StoreContext&);
};

// This order is the order of sourceNames() and of report.stores.
constexpr SourceEntry kSources[] = {
    {"claude", writeClaudeCodeStore}, {"codex", writeCodexStore},         {"gemini", writeGeminiStore},
    {"copilot", writeCopilotStore},   {"aider", writeAiderStore},         {"opencode", writeOpenCodeStore},
    {"goose", writeGooseStore},       {"conductor", writeConductorStore},
};

std::vector<SyntheticProject> planProjects(SyntheticRandom random, int count) {
    static constexpr const char* kParents[] = {"/home/dev/src", "/home/dev/work",
                                               "/home/dev/Projects/clients"};
    SyntheticText text(random);
    std::vector<SyntheticProject> projects;
    for (int i = 0; i < count; ++i) {
        std::string name = text.projectName();
        // Names repeat across parents (two "atlas" checkouts), as they do on real machines.
        std::string path = std::string(kParents[random.below(3)]) + "/" + name;
        bool taken =
            std::any_of(projects.begin(), projects.end(), [&](const auto& p) { return p.path == path; });
        // A clashing path gets the loop index appended; for example, a second /home/dev/src/atlas
        // drawn at i = 7 becomes /home/dev/src/atlas-7. The name stays as drawn, so two projects
        // can share a name.
        if (taken) path.append(1, '-').append(std::to_string(i));
        projects.push_back({name, path});
    }
    return projects;
}

// Wraps the value in single quotes and turns each quote inside it into '\'' (close, escaped quote,
// reopen), so a shell reads the value literally; for example, it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& value) {
    std::string out = "'";
    for (char c : value) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string upper(std::string text) {
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::vector<std::string> sourceNames() {
    std::vector<std::string> names;
    for (const auto& source : kSources) names.emplace_back(source.name);
    return names;
}

SyntheticHomeReport generateSyntheticHome(const SyntheticHomeOptions& options) {
    SyntheticRandom root(options.seed);
    SyntheticHomeReport report;
    // At least one project is planned even when the options ask for zero or fewer.
    report.projects = planProjects(root.fork("projects"), std::max(1, options.projects));
    // The path is made absolute because the stores record paths under the home.
    std::filesystem::path home = std::filesystem::absolute(options.home);
    std::filesystem::create_directories(home);

    // The stores are independent: write them side by side, each with a share of the workers
    // (the large ones split their sessions further).
    std::vector<StoreReport> stores(std::size(kSources));
    parallelFor(std::size(kSources), options.workers, [&](std::size_t i) {
        const SourceEntry& source = kSources[i];
        auto found = options.megabytes.find(source.name);
        double megabytes = found == options.megabytes.end() ? 0 : found->second;
        // A missing or non-positive budget still fills in the source name, leaving all counts at
        // zero.
        if (megabytes <= 0) {
            stores[i].source = source.name;
            return;
        }
        StoreContext context;
        context.home = home;
        // Megabytes are decimal: 2.5 gives a budget of 2,500,000 bytes.
        context.budgetBytes = static_cast<std::uint64_t>(megabytes * 1e6);
        context.random = root.fork(source.name);
        // The writers get a pointer to report.projects. The vector is not changed while they run.
        context.projects = &report.projects;
        context.workers = std::max(1u, options.workers);
        stores[i] = source.write(context);
    });
    report.stores = std::move(stores);
    return report;
}

std::string manifestText(const SyntheticHomeReport& report) {
    std::string out;
    auto line = [&](const std::string& name, const std::string& value) {
        out += name + "=" + shellQuoted(value) + "\n";
    };
    std::uint64_t bytes = 0, files = 0;
    for (const auto& store : report.stores) {
        // The prefix is the upper-cased source name, so "codex" yields CODEX_BYTES, CODEX_FILES
        // and CODEX_CONVERSATIONS.
        std::string prefix = upper(store.source);
        line(prefix + "_BYTES", std::to_string(store.bytes));
        line(prefix + "_FILES", std::to_string(store.files));
        line(prefix + "_CONVERSATIONS", std::to_string(store.conversations));
        // Facts are written under the names the writer chose, without a prefix.
        for (const auto& [name, value] : store.facts) line(name, value);
        bytes += store.bytes;
        files += store.files;
    }
    // The totals sum every store, including stores that wrote nothing.
    line("SOURCE_BYTES", std::to_string(bytes));
    line("SOURCE_FILES", std::to_string(files));
    line("RARE_WORD", std::string(SyntheticText::kRareWord));
    line("COMMON_WORD", std::string(SyntheticText::kCommonWord));
    return out;
}

}  // namespace tolva::bench
