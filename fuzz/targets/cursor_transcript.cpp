// A Cursor agent transcript: its lines made into messages (items, tool inputs, raw JSON of each
// item, dates) and a title, with a membership that names a live project and one that does not.
#include "FuzzSupport.h"
#include "SourceAdapters/Cursor/CursorTranscript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    const auto& home = fuzzing::FuzzHome::shared();
    const auto file = home.path(".cursor/projects/Users-me-app/agent-transcripts/t1/t1.jsonl");
    CursorTranscript::Maps maps;
    maps.workspacePathsByTranscriptDirectory = {{"Users-me-app", "/Users/me/app"}};
    std::size_t seen = 0;
    for (int mapped = 0; mapped < 2; ++mapped) {
        if (mapped) {
            maps.localProjectMembership = {{"t1", "p1"}};
            maps.localProjectsByID = {{"p1", Json{{"id", "p1"}, {"name", "Project"}, {"workspace", "ws1"}}}};
        }
        std::size_t oversized = 0;
        if (auto transcript = CursorTranscript::projectTranscript(
                file, std::string(fuzzing::textOf(data, size)), "cursor:/fuzz", maps, &oversized)) {
            seen += transcript->conversation.title.size() + transcript->messages.size() + oversized;
            for (const auto& message : transcript->messages) seen += message.rawJSON.value_or("").size();
        }
    }
    seen += CursorTranscript::cleanedTranscriptTitleCandidate(fuzzing::textOf(data, size)).size();
    return seen == static_cast<std::size_t>(-1);
}
