// The Claude web-chat recovery fed the text in pieces whose sizes the first byte chooses: the same
// chats whatever the pieces.
#include "FuzzSupport.h"
#include "SourceAdapters/ClaudeChats/ClaudeChatsRecovery.h"
#include "SourceAdapters/Support/RecoveredText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    if (size == 0) return 0;
    const std::string text = RecoveredText::strippedPrintableText(fuzzing::textOf(data + 1, size - 1));
    const std::size_t piece = 1 + data[0];
    ClaudeChatsRecovery whole;
    whole.feed(text);
    ClaudeChatsRecovery inPieces;
    for (std::size_t at = 0; at < text.size(); at += piece)
        inPieces.feed(std::string_view(text).substr(at, piece));
    if (whole.finish() != inPieces.finish()) __builtin_trap();
    return 0;
}
