// The Gemini CLI adapter over one session file: the first byte chooses the whole-file form (even)
// or the chat log (odd); the rest is the file.
#include "FuzzSupport.h"
#include "SourceAdapters/GeminiCLI/GeminiCLIAdapter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    if (size == 0) return 0;
    const fuzzing::FuzzHome& home = fuzzing::FuzzHome::shared();
    home.clear();
    const char* name =
        data[0] % 2 == 0 ? ".gemini/tmp/h/chats/session.json" : ".gemini/tmp/h/chats/session.jsonl";
    home.write(name, fuzzing::textOf(data + 1, size - 1));
    fuzzing::importFirstInstallation(GeminiCLIAdapter());
    return 0;
}
