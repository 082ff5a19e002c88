// Codex rollout lines, through the streaming reader over a file holding the input, and the
// conversation made of them, whose title is drawn from their texts.
#include "FuzzSupport.h"
#include "SourceAdapters/Codex/CodexRolloutLines.h"
#include "SourceAdapters/Codex/CodexThreads.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    const auto file = fuzzing::FuzzHome::shared().write("rollout.jsonl", fuzzing::textOf(data, size));
    const CodexRolloutLines::Thread thread{"codex:fuzz", "fuzz", 1.0};
    std::size_t seen = 0;
    if (auto rollout = CodexRolloutLines::readRollout(file, thread)) {
        for (const auto& message : rollout->messages) seen += message.text.size();
        if (auto pending = CodexRolloutLines::pendingUserMessage("first", thread, 1.0, rollout->messages))
            seen += pending->text.size();
        CodexThreads::ThreadRecord record;
        record.threadID = "fuzz";
        record.conversationID = "codex:fuzz";
        seen += CodexThreads::conversationRecord(record, rollout->messages, "fuzz").title.size();
    }
    return seen == static_cast<std::size_t>(-1);
}
