// A ChatGPT desktop conversation folder of up to three files (the fields of the input, named so
// that their roles differ, one of them JSON lines): conversation objects and the fallback
// conversation of the plain-text files.
#include "FuzzSupport.h"
#include "SourceAdapters/ChatGPT/ChatGPTDesktopRecovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    const auto& home = fuzzing::FuzzHome::shared();
    home.clear();
    const auto field = fuzzing::fields(fuzzing::textOf(data, size), 3);
    const char* names[] = {"user_prompt.txt", "answer.jsonl", "notes.json"};
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (!field[i].empty()) home.write(std::string("conversations-abc/") + names[i], field[i]);
    }
    const auto folder = home.path("conversations-abc");
    std::size_t seen = 0;
    const auto files = ChatGPTDesktopRecovery::desktopFiles(folder);
    if (auto recovered = ChatGPTDesktopRecovery::recoverDesktopConversationDirectory(
            folder, files, "chatgpt:/fuzz", 1700000000, [&](const Json& object) { seen += object.size(); })) {
        seen += fuzzing::touch(recovered->conversation);
    }
    return seen == static_cast<std::size_t>(-1);
}
