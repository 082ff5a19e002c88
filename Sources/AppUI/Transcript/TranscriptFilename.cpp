/*
 * Turns a conversation title into the file name the export proposes. The text is read one code
 * point at a time: letters, marks and digits are copied byte for byte, and each run of any other
 * characters becomes one hyphen. Hyphens are then trimmed from both ends, and the result is cut to
 * whole graphemes.
 */
#include "AppUI/Transcript/TranscriptFilename.h"

#include <QChar>

#include "Platform/UnicodeCharacters.h"
#include "Platform/UnicodeText.h"

namespace tolva::TranscriptFilename {
namespace {

constexpr std::size_t kMaximumStemCharacters = 80;
constexpr const char* kFallbackStem = "conversation";

// Letters, marks and digits (general categories L, M and N) of every script.
bool isAlphanumeric(char32_t c) { return QChar::isLetterOrNumber(c) || QChar::isMark(c); }

}  // namespace

std::string sanitizedFilenameStem(std::string_view text) {
    if (text.empty()) return kFallbackStem;
    std::string stem;
    // Starting at true makes leading separators emit a hyphen as well; the trimming below strips
    // it. Example: "  Hi, there!" builds "-Hi-there-", which becomes "Hi-there".
    bool previousWasAlphanumeric = true;
    for (std::size_t index = 0; index < text.size();) {
        const std::size_t start = index;
        const char32_t scalar = text::nextCodePoint(text, index);
        if (isAlphanumeric(scalar)) {
            stem.append(text.substr(start, index - start));
            previousWasAlphanumeric = true;
        } else {
            if (previousWasAlphanumeric) stem += '-';
            previousWasAlphanumeric = false;
        }
    }
    const std::size_t first = stem.find_first_not_of('-');
    // A text of separators only, such as "!!!", leaves just hyphens, so the fallback stem is
    // returned.
    if (first == std::string::npos) return kFallbackStem;
    stem = stem.substr(first, stem.find_last_not_of('-') - first + 1);
    return text::prefixGraphemes(stem, kMaximumStemCharacters);
}

std::string suggestedTranscriptFilename(const ConversationRecord& conversation) {
    return sanitizedFilenameStem(text::trimmed(conversation.title)) + ".txt";
}

}  // namespace tolva::TranscriptFilename
