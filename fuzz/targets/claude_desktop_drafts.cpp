// The Claude Desktop draft scanner over a store file's bytes, whole and fed in pieces whose sizes the
// first byte chooses: the same drafts either way.
#include "FuzzSupport.h"
#include "SourceAdapters/ClaudeDesktop/ClaudeDesktopDraftScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    if (size == 0) return 0;
    const std::string_view bytes = fuzzing::textOf(data + 1, size - 1);
    const std::size_t piece = 1 + data[0];
    ClaudeDesktopDraftScanner inPieces;
    for (std::size_t at = 0; at < bytes.size(); at += piece) inPieces.feed(bytes.substr(at, piece));
    if (ClaudeDesktopDraftScanner::scan(bytes) != inPieces.finish()) __builtin_trap();
    return 0;
}
