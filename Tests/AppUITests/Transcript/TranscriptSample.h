#pragma once
// A conversation whose transcript holds every kind of row: dialogue, a group of tool activity, a
// long message, a picture, a system prompt, and a diagnostic.
#include <string>

#include "AppCore/ImportValues.h"
#include "TranscriptTestImages.h"

namespace tolva::testing {

inline MessageRecord sampleMessage(std::string id, ConversationRole role, std::string text,
                                   const char* marker = nullptr) {
    MessageRecord m;
    m.stableID = std::move(id);
    m.role = role;
    m.text = std::move(text);
    if (marker) m.metadataJSON = std::string(R"({"tolva_internal_activity_kind":")") + marker + R"("})";
    return m;
}

inline ConversationDetail sampleTranscript() {
    using R = ConversationRole;
    ConversationDetail detail;
    detail.conversation.stableID = "claude:sample";
    detail.conversation.sourceKind = SourceKind::claude;
    detail.conversation.isWritable = true;
    std::string log;
    for (int i = 0; i < 40; ++i) log += "test parser::case_" + std::to_string(i) + " ... ok\n";
    detail.messages = {
        sampleMessage("s", R::system,
                      "You are a coding agent.\nFollow the repository's rules.\nBe brief.\nNo emoji."),
        sampleMessage("u1", R::user, "The parser tests fail since yesterday."),
        sampleMessage("t1", R::assistant, "cargo test -p parser", "tool_call"),
        sampleMessage("r1", R::tool, log, "tool_result"),
        sampleMessage("a1", R::assistant, "All 40 tests pass now; the fix was a missing bounds check."),
        sampleMessage("u2", R::user, "Here is what I see: " + dataURL(imageBytes(64, 40))),
        sampleMessage("a2", R::assistant, log),
    };
    detail.diagnostics = {
        {"d1", std::nullopt, DiagnosticSeverity::warning, "Skipped one malformed line.", 0}};
    return detail;
}

}  // namespace tolva::testing
