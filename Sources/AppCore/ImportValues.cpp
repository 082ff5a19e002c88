/*
 * Joins a hand-off seed's trimmed preamble and prompt with a blank line; blank parts are dropped,
 * so two blanks give "".
 */
#include "AppCore/ImportValues.h"

#include "Platform/UnicodeText.h"

namespace tolva {

std::string ComposerSeed::composedPrompt() const {
    std::string result;
    for (const std::string& part : {text::trimmed(preamble), text::trimmed(userPrompt)}) {
        if (part.empty()) continue;
        if (!result.empty()) result += "\n\n";
        result += part;
    }
    return result;
}

}  // namespace tolva
