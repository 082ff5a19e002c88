// Aider's store: .aider.chat.history.md in each project folder it ran in (one "# aider chat
// started at <local time>" section per session, "#### " user lines, "> " tool lines, the model's
// answers with SEARCH/REPLACE blocks), and .aider.input.history beside it ("# <time>" then the
// prompt's lines each prefixed with "+"). Projects lie under ~/Projects, ~/Code, ~/src, ~/Developer.
#include <array>
#include <set>
#include <string_view>

#include "OutputFile.h"
#include "StoreWriters.h"
#include "SyntheticText.h"
#include "TimeText.h"

namespace tolva::bench {
namespace {

namespace fs = std::filesystem;

// Each history file's project folder lies under one of these, picked at random in the home folder.
constexpr std::array<std::string_view, 4> kParents = {"Projects", "Code", "src", "Developer"};

// Builds the two text files of one project folder session by session, from a generator and text
// source of its own.
class ChatHistory {
public:
    // text_ is initialised from random_, which is declared before it and so already constructed;
    // reordering the two fields would break this.
    explicit ChatHistory(SyntheticRandom random) : random_(random), text_(random_) {}

    // Appends one session to the two texts, stopping early once the chat text reaches `target`;
    // returns the time of its last line.
    std::int64_t appendSession(std::string& chat, std::string& input, const fs::path& folder,
                               std::int64_t millis, std::uint64_t target) {
        // Each session opens with a dated header and launch lines quoted with "> "; the two
        // trailing spaces are markdown hard line breaks.
        chat += "\n# aider chat started at " + plainTimestamp(millis) + "\n\n";
        chat += "> " + folder.string() + "/venv/bin/aider --model sonnet  \n> Aider v0.86.1  \n";
        chat += "> Main model: anthropic/claude-sonnet-4-20250514 with diff edit format, infinite output  \n";
        chat += "> Git repo: .git with " + std::to_string(random_.between(3, 900)) + " files  \n";
        chat += "> Repo-map: using 4096 tokens, auto refresh  \n";
        auto turns = static_cast<int>(random_.logNormal(4, 0.8, 1, 40));
        // Turns stop once the chat text reaches target, so a session may have fewer turns than
        // drawn, but its header is always written.
        for (int i = 0; i < turns && chat.size() < target; ++i) {
            // Each prompt comes 20 s to 10 min after the previous one.
            millis += random_.between(20000, 600000);
            std::string prompt = text_.prompt();
            input += "\n# " + plainTimestamp(millis) + ".123456\n";
            chat += "\n";
            std::size_t start = 0;
            // Splits the prompt on newlines, writing each line to both files; the <= test makes an
            // empty prompt still give one empty line and a trailing newline give a final empty
            // line, e.g. "a\n" writes "+a" then "+".
            while (start <= prompt.size()) {
                std::size_t end = prompt.find('\n', start);
                if (end == std::string::npos) end = prompt.size();
                std::string_view line(prompt.data() + start, end - start);
                input += '+';
                input += line;
                input += '\n';
                chat += "#### " + std::string(line) + "  \n";
                start = end + 1;
            }
            chat += '\n';
            chat += text_.prose(fitSize(random_.logNormal(600, 0.9, 40, 8000), chat.size(), target));
            chat += "\n\n";
            // Seven turns in ten carry a SEARCH/REPLACE edit of one file, followed by a token and
            // cost line and an applied-edit and commit line naming the same path.
            if (random_.chance(0.7)) {
                std::string path = text_.relativePath();
                chat += path + "\n```\n<<<<<<< SEARCH\n" +
                        text_.code(fitSize(random_.logNormal(300, 0.8, 30, 4000), chat.size(), target));
                chat += "\n=======\n" +
                        text_.code(fitSize(random_.logNormal(400, 0.8, 30, 5000), chat.size(), target));
                chat += "\n>>>>>>> REPLACE\n```\n\n";
                chat += "> Tokens: " + std::to_string(random_.between(2, 40)) + "k sent, " +
                        std::to_string(random_.between(50, 3000)) + " received. Cost: $0.0" +
                        std::to_string(random_.between(10, 99)) + " message, $0.1" +
                        std::to_string(random_.between(10, 99)) + " session.  \n";
                chat += "> Applied edit to " + path + "  \n> Commit " + random_.hex(7) +
                        " feat: " + text_.title() + "  \n";
            }
            // One turn in five adds quoted tool output; this loop tests < rather than <=, so
            // unlike the prompt a trailing newline adds no empty "> " line.
            if (random_.chance(0.2)) {
                std::string output =
                    text_.toolOutput(fitSize(random_.logNormal(800, 1.0, 40, 10000), chat.size(), target));
                std::size_t at = 0;
                while (at < output.size()) {
                    std::size_t end = output.find('\n', at);
                    if (end == std::string::npos) end = output.size();
                    chat += "> " + output.substr(at, end - at) + "  \n";
                    at = end + 1;
                }
            }
        }
        // Returns the clock after the last turn; the caller adds an hour to it before the next
        // session.
        return millis;
    }

private:
    SyntheticRandom random_;
    SyntheticText text_;
};

}  // namespace

// Plans one history file per drawn size, writes the files in parallel, then sums bytes and session
// counts into the report.
StoreReport writeAiderStore(const StoreContext& context) {
    StoreReport report("aider");
    SyntheticRandom random = context.random.fork("plan");
    // One history file per project folder; a file holds many sessions.
    std::vector<std::uint64_t> sizes =
        planSessionSizes(random, context.budgetBytes, 150000, 1.2, 4000, 6e6, 1, 0.1);
    struct Plan {
        fs::path folder;
        std::int64_t start;
    };
    std::vector<Plan> plans;
    std::set<std::string> usedFolders;
    // Projects are taken in turn by index; a folder already used gets "-" and the index appended,
    // e.g. a second ~/Code/api at index 7 becomes ~/Code/api-7, and files counts two per plan.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const SyntheticProject& project = (*context.projects)[i % context.projects->size()];
        fs::path folder = context.home / std::string(kParents[random.below(kParents.size())]);
        if (random.chance(0.3)) folder /= "clients";
        folder /= project.name;
        if (!usedFolders.insert(folder.string()).second)
            folder += std::string(1, '-').append(std::to_string(i));
        plans.push_back({folder, planSessionStart(random)});
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> results(plans.size());  // bytes, sessions
    // Each file gets its own ChatHistory forked from context.random by its index and writes only
    // its own results slot, so workers share no mutable state and the sums wait until parallelFor
    // returns.
    parallelFor(plans.size(), context.workers, [&](std::size_t i) {
        ChatHistory history(context.random.fork(i));
        std::string chat, input;
        // The first session starts 40 days (40 × 86,400,000 ms) before the planned start; each
        // later one starts an hour (3,600,000 ms) after the previous one's last line.
        std::int64_t millis = plans[i].start - 40LL * 86400000;  // a file's sessions span weeks
        std::uint64_t sessions = 0;
        // Sessions are appended until the chat text reaches its planned size; the input history
        // has no target of its own, and a zero size writes two empty files with no sessions.
        while (chat.size() < sizes[i]) {
            millis = history.appendSession(chat, input, plans[i].folder, millis, sizes[i]) + 3600000;
            ++sessions;
        }
        results[i].first = OutputFile::writeWhole(plans[i].folder / ".aider.chat.history.md", chat, millis) +
                           OutputFile::writeWhole(plans[i].folder / ".aider.input.history", input, millis);
        results[i].second = sessions;
    });
    for (const auto& [bytes, sessions] : results) {
        report.bytes += bytes;
        report.conversations += sessions;
    }
    report.files = plans.size() * 2;
    return report;
}

}  // namespace tolva::bench
