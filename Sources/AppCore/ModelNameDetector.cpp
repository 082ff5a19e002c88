/*
 * Decides which strings in a conversation's JSON and subtitle are model names. Strings under a
 * model key (matched after removing "_" and "-"), and the name-like members of objects under such
 * keys, become candidates. Each candidate is trimmed, unquoted, limited in length, checked against
 * stop words, and put through a plausibility test built on family fragments, reasoning-series
 * names, digits and separators. ModelWalk carries the recursion, including into documents embedded
 * in strings, and inserts accepted names into a collector's set. extractModels drives that walk
 * over blob lines and message JSON, then finishes with the conversation's metadata and subtitle
 * pieces.
 */
#include "AppCore/ModelNameDetector.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "Platform/Regex.h"
#include "Platform/UnicodeText.h"

namespace tolva::ModelNameDetector {
namespace {

using FactExtraction::EmbeddedDocuments;
using FactExtraction::ParsedConversation;

constexpr std::size_t kMaxNameLength = 120;
// A bare identifier of six or more words is rejected, so at most five words pass.
constexpr std::size_t kMaxBareWords = 6;

// Compared after isModelKey removes "_" and "-", so "model_name" and "default-model" both match.
// The longest entries have 14 letters, which sets the buffer size in isModelKey.
constexpr std::array<std::string_view, 22> kModelKeys = {
    "model",       "models",         "modelid",       "modelids",       "modelname",     "modelnames",
    "modelslug",   "modelslugs",     "currentmodel",  "defaultmodel",   "selectedmodel", "activemodel",
    "targetmodel", "basemodel",      "fallbackmodel", "reasoningmodel", "chatmodel",     "agentmodel",
    "custommodel", "preferredmodel", "primarymodel",  "secondarymodel"};

// Members of an object found under a model key whose values are walked as candidates.
constexpr std::array<std::string_view, 6> kCandidateKeys = {"name",  "id",        "slug",
                                                            "model", "modelName", "model_name"};

// A candidate equal to one of these after lower-casing is rejected; roles, flags, vendors and bare
// family words are not names on their own.
constexpr std::array<std::string_view, 41> kStopWords = {
    "assistant", "user",      "system", "tool",      "unknown", "default", "none",    "null", "n/a",
    "na",        "auto",      "true",   "false",     "model",   "ai",      "chat",    "text", "gpt",
    "claude",    "gemini",    "qwen",   "llama",     "phi",     "grok",    "gemma",   "nova", "jamba",
    "whisper",   "embedding", "openai", "anthropic", "google",  "xai",     "mistral", "meta", "deepseek",
    "vertex",    "bedrock",   "azure",  "provider",  "agent"};

// Any of these anywhere in a candidate rejects it: line breaks, backslashes, "://", text beginning
// "[pasted", and angle brackets.
constexpr std::array<std::string_view, 7> kExcludedFragments = {"\n", "\r", "\\", "://", "[pasted", "<", ">"};

constexpr std::array<std::string_view, 3> kBareNames = {"opus", "sonnet", "haiku"};

constexpr std::array<std::string_view, 18> kFamilyFragments = {
    "gpt",  "claude", "gemini", "qwen",      "llama", "mistral", "mixtral", "pixtral",   "deepseek",
    "grok", "phi",    "gemma",  "command-r", "nova",  "jamba",   "whisper", "embedding", "text-embedding"};

constexpr std::array<std::string_view, 3> kReasoningNames = {"o1", "o3", "o4"};
// o1, o3 or o4 alone, or followed by one of these characters, passes as a reasoning-series name.
// "o3-mini" passes, "o3x" does not.
constexpr std::array<char, 3> kReasoningSeparators = {'-', '.', ':'};

constexpr std::array<std::string_view, 12> kMarkerFragments = {"mini",  "turbo",    "preview",  "flash",
                                                               "pro",   "instruct", "reason",   "reasoning",
                                                               "coder", "chat",     "thinking", "max"};

// Used in two places: together with "model", one of these marks a spaceless candidate as an
// identifier, and a phrase holding any of them is not a describing phrase.
constexpr std::string_view kSeparators = "-._:@";

template <std::size_t N>
bool isOneOf(std::string_view text, const std::array<std::string_view, N>& table) {
    return std::find(table.begin(), table.end(), text) != table.end();
}

template <std::size_t N>
bool containsAny(std::string_view text, const std::array<std::string_view, N>& fragments) {
    return std::any_of(fragments.begin(), fragments.end(), [&](std::string_view fragment) {
        return text.find(fragment) != std::string_view::npos;
    });
}

bool contains(std::string_view text, std::string_view fragment) {
    return text.find(fragment) != std::string_view::npos;
}

// Calls `visit` with each code point of the text until it returns true; says whether it did.
template <class Visit>
bool anyCodePoint(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // U8_NEXT advances i past the sequence and sets c negative on malformed UTF-8. Such bytes
        // are visited as U+FFFD, so the loop still moves forward.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) c = 0xFFFD;
        if (visit(static_cast<char32_t>(c))) return true;
    }
    return false;
}

bool hasDecimalDigit(std::string_view text) {
    return anyCodePoint(text, [](char32_t c) { return u_isdigit(static_cast<UChar32>(c)) != 0; });
}

// Number of pieces left when the text is split at white space, empty pieces dropped.
std::size_t wordCount(std::string_view text) {
    std::size_t words = 0;
    bool inWord = false;
    anyCodePoint(text, [&](char32_t c) {
        const bool blank = text::isWhitespaceOrNewline(c);
        // Counts each step from blank to non-blank, so "  a  b " gives 2.
        if (!blank && !inWord) ++words;
        inWord = !blank;
        return false;
    });
    return words;
}

// A phrase of three or more plain words (none holding a digit or a separator) describes where a
// conversation came from, like "Recovered from ChatGPT cache": it names a product, not a model.
bool isDescribingPhrase(std::string_view piece) {
    const std::string text = text::trimmed(piece);
    return wordCount(text) >= 3 && !hasDecimalDigit(text) &&
           text.find_first_of(kSeparators) == std::string::npos;
}

bool isReasoningSeriesName(std::string_view text) {
    if (isOneOf(text, kReasoningNames)) return true;
    // The two-letter prefix must be a series name and the third character a separator: "o4-mini"
    // passes, "o10" fails.
    if (text.size() < 3 || !isOneOf(text.substr(0, 2), kReasoningNames)) return false;
    return std::find(kReasoningSeparators.begin(), kReasoningSeparators.end(), text[2]) !=
           kReasoningSeparators.end();
}

bool matchesVersionPattern(std::string_view text) {
    // The pattern is anchored at the start, so only a text that begins with "v" or a digit (ASCII
    // or not) can match; everything else skips the engine.
    const auto first = static_cast<unsigned char>(text.front());
    // Precondition: text is non-empty, because front() is read here. looksLikeModelIdentifier
    // checks this before calling.
    if (first != 'v' && !(first >= '0' && first <= '9') && first < 0x80) return false;
    // Matches version strings such as "1.2", "v2.0.1" or "3.1-beta", which callers reject as
    // names. At least one dot group is needed, so "12" alone does not match.
    static const Regex version(R"(^v?\d+(?:\.\d+){1,3}(?:[-+][a-z0-9._-]+)?$)");
    return version.search(text);
}

// The walk over parsed JSON. A value is looked at in three ways: as names under an ordinary key,
// as names under a model key, and as the candidates of a model object. Below a model key each
// container is visited at most once per way, which keeps nested model objects (whose candidates
// are walked again under the object) linear instead of exponential; elsewhere every container has
// one way in, so no bookkeeping is needed.
class ModelWalk {
public:
    ModelWalk(EmbeddedDocuments& embedded, std::set<std::string>& names)
        : embedded_(embedded), names_(names) {}

    // Strings under a model key become candidates, and any string may hold an embedded document,
    // which is walked with the same flag at the same depth. In an object, each key decides the
    // flag for its child. The child of a model key is walked twice: once as candidates and once as
    // names.
    void collectNames(const Json& value, bool underModelKey, int depth) {
        const ModelContext context(*this, underModelKey);
        if (value.is_string()) {
            const auto& text = value.get_ref<const std::string&>();
            if (underModelKey) addCandidate(text);
            if (const Json* document = embedded_.find(text, depth)) {
                collectNames(*document, underModelKey, depth);
            }
            return;
        }
        // Numbers, booleans and null hold no names. A container already walked this way below a
        // model key is skipped.
        if (!value.is_structured() || !firstVisit(value, underModelKey ? Way::modelKey : Way::plain)) return;
        if (value.is_array()) {
            for (const Json& element : value) collectNames(element, underModelKey, depth + 1);
            return;
        }
        for (const auto& [key, child] : value.items()) {
            const bool modelKey = isModelKey(FactExtraction::CanonicalKey(key).view());
            if (modelKey) collectCandidates(child, depth + 1);
            collectNames(child, modelKey, depth + 1);
        }
    }

private:
    enum class Way { plain, modelKey, candidates };

    // Strings become candidates, and arrays pass candidate status on to their elements. An object
    // gives its name-like members as candidates and is then walked as plain names. A document
    // embedded in a candidate string is walked plainly.
    void collectCandidates(const Json& value, int depth) {
        const ModelContext context(*this, true);
        if (value.is_string()) {
            const auto& text = value.get_ref<const std::string&>();
            addCandidate(text);
            if (const Json* document = embedded_.find(text, depth)) collectNames(*document, false, depth);
            return;
        }
        if (!value.is_structured() || !firstVisit(value, Way::candidates)) return;
        if (value.is_array()) {
            for (const Json& element : value) collectCandidates(element, depth + 1);
            return;
        }
        for (std::string_view key : kCandidateKeys) {
            if (const Json* member = jsonMember(value, key)) collectCandidates(*member, depth + 1);
        }
        // Walking the object again as plain names finds model keys nested inside it; firstVisit
        // keeps these repeated visits from multiplying.
        collectNames(value, false, depth);
    }

    void addCandidate(const std::string& text) {
        if (auto name = normalizeModelName(text)) names_.insert(std::move(*name));
    }

    // Under an ordinary key or a model key, an object's children are walked alike; only arrays
    // (whose elements inherit the key) differ between the two.
    bool firstVisit(const Json& value, Way way) {
        // Outside any model context each container is reached by one path only, so nothing is
        // recorded.
        if (modelContextDepth_ == 0) return true;
        // An object first reached under "model" is therefore not walked again when the same object
        // is reached plainly.
        if (value.is_object() && way == Way::modelKey) way = Way::plain;
        // Keyed by address, so the same content at two different addresses is walked twice. The
        // JSON values must stay alive while the walk runs.
        return visited_.insert({&value, static_cast<int>(way)}).second;
    }

    struct VisitHash {
        std::size_t operator()(const std::pair<const Json*, int>& key) const {
            // Mixes the way (0 to 2) into the pointer's hash.
            return std::hash<const void*>()(key.first) * 3 + static_cast<std::size_t>(key.second);
        }
    };

    // Marks the extent of a call made below a model key.
    struct ModelContext {
        // Increments on entry and decrements in the destructor, so the depth is restored on every
        // return path, including exceptions.
        ModelContext(ModelWalk& walk, bool entering) : walk(walk), entering(entering) {
            if (entering) ++walk.modelContextDepth_;
        }
        ~ModelContext() {
            if (entering) --walk.modelContextDepth_;
        }
        ModelWalk& walk;
        bool entering;
    };

    EmbeddedDocuments& embedded_;
    std::set<std::string>& names_;
    int modelContextDepth_ = 0;
    // Lives only as long as one walk; collect builds a fresh ModelWalk for each value.
    std::unordered_set<std::pair<const Json*, int>, VisitHash> visited_;
};

}  // namespace

// Copies the key without "_" and "-" into a 14-byte buffer; for example, "default_model" becomes
// "defaultmodel". A squeezed key longer than the buffer cannot be a model key and is rejected at
// once.
bool isModelKey(std::string_view canonicalKey) {
    constexpr std::size_t longestModelKey = 14;
    std::array<char, longestModelKey> squeezed;
    std::size_t length = 0;
    for (char c : canonicalKey) {
        if (c == '_' || c == '-') continue;
        if (length == squeezed.size()) return false;
        squeezed[length++] = c;
    }
    return isOneOf(std::string_view(squeezed.data(), length), kModelKeys);
}

bool looksLikeBareModelIdentifier(std::string_view candidate) {
    const std::string text = text::trimmed(candidate);
    if (text.empty()) return false;
    // The first checks accept outright: a known bare name, a family fragment or a reasoning-series
    // name. "gpt-4o" passes on "gpt" even if other words follow.
    if (wordCount(text) >= kMaxBareWords) return false;
    if (isOneOf(text, kBareNames)) return true;
    if (containsAny(text, kFamilyFragments)) return true;
    if (isReasoningSeriesName(text)) return true;
    const bool hasDigit = hasDecimalDigit(text);
    const bool hasSeparator = text.find_first_of(kSeparators) != std::string::npos;
    // A marker plus a digit accepts even with spaces, as in "flash 2"; otherwise a space rejects.
    // A spaceless text then needs "model" plus a digit or a separator: "my-model" passes,
    // "mymodel" fails.
    if (containsAny(text, kMarkerFragments) && hasDigit) return true;
    if (contains(text, " ")) return false;
    return contains(text, "model") && (hasDigit || hasSeparator);
}

bool looksLikeModelIdentifier(std::string_view candidate) {
    const std::string text = text::trimmed(candidate);
    if (text.empty()) return false;
    if (containsAny(text, kExcludedFragments)) return false;
    // Absolute paths, home paths and trailing slashes read as file paths, not names.
    if (text.front() == '/' || text.front() == '~' || text.back() == '/') return false;
    if (matchesVersionPattern(text)) return false;
    const std::size_t lastSlash = text.rfind('/');
    // Without a slash the whole text gets the bare test. With a slash, every piece must be
    // non-empty and free of spaces, and only the last piece gets the bare test: "openai/gpt-4o"
    // tests "gpt-4o".
    if (lastSlash == std::string::npos) return looksLikeBareModelIdentifier(text);

    std::string_view rest = text;
    // The loop ends after checking the piece that follows the last slash. "a//b" fails on its
    // empty middle piece.
    for (std::size_t slash = rest.find('/');; slash = rest.find('/')) {
        const std::string_view piece = rest.substr(0, slash);
        if (piece.empty() || contains(piece, " ")) return false;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return looksLikeBareModelIdentifier(std::string_view(text).substr(lastSlash + 1));
}

std::optional<std::string> normalizeModelName(std::string_view candidate) {
    const std::string trimmed = text::trimmed(candidate);
    const std::string_view name = FactExtraction::trimQuotes(trimmed);
    if (name.empty()) return std::nullopt;
    // Bytes are never fewer than graphemes, so a name of at most 120 bytes needs no grapheme
    // count; only longer names are counted.
    if (name.size() > kMaxNameLength && text::graphemeCount(name) > kMaxNameLength) return std::nullopt;
    // The tests run on the lower-cased form, but the name is returned in its original case, so
    // "GPT-4o" stays "GPT-4o".
    const std::string lower = FactExtraction::lowercased(name);
    if (isOneOf(lower, kStopWords)) return std::nullopt;
    if (!looksLikeModelIdentifier(lower)) return std::nullopt;
    return std::string(name);
}

std::set<std::string> extractModelNames(std::string_view subtitle) {
    std::string separated;
    separated.reserve(subtitle.size());
    for (std::size_t i = 0; i < subtitle.size(); ++i) {
        // The bullet U+2022 takes three UTF-8 bytes. The bullet, "|" and "," all become line
        // breaks so that splitLines yields one piece for each. i += 2, plus the loop step, skips
        // the whole bullet.
        if (subtitle.substr(i, 3) == "\u2022") {
            separated += '\n';
            i += 2;
        } else {
            separated += (subtitle[i] == '|' || subtitle[i] == ',') ? '\n' : subtitle[i];
        }
    }
    std::set<std::string> names;
    for (std::string_view piece : FactExtraction::splitLines(separated)) {
        if (isDescribingPhrase(piece)) continue;
        if (auto name = normalizeModelName(piece)) names.insert(std::move(*name));
    }
    return names;
}

void ModelNameCollector::collect(const Json& value, EmbeddedDocuments& embedded, int depth) {
    ModelWalk(embedded, names_).collectNames(value, false, depth);
}

// Qualified for rvalues, so a caller moves the collector in, as extractModels does, and the names
// leave with it.
std::vector<std::string> ModelNameCollector::finish(const ConversationRecord& conversation,
                                                    const Json* metadata, EmbeddedDocuments& embedded) && {
    if (metadata) collect(*metadata, embedded);
    if (const auto& subtitle = conversation.subtitle) names_.merge(extractModelNames(*subtitle));
    return FactExtraction::sortedNames(names_);
}

// Blob lines, then each message's raw JSON and metadata, share one embedded-document cache. The
// set removes names repeated across them.
std::vector<std::string> extractModels(const ParsedConversation& parsed) {
    ModelNameCollector collector;
    EmbeddedDocuments& embedded = parsed.embedded();
    for (const auto& blob : parsed.blobs()) {
        for (const Json& line : blob.lines) collector.collect(line, embedded);
    }
    for (const auto& message : parsed.messages()) {
        if (message.raw) collector.collect(*message.raw, embedded);
        if (message.metadata) collector.collect(*message.metadata, embedded);
    }
    return std::move(collector).finish(parsed.conversation(), parsed.metadata(), embedded);
}

}  // namespace tolva::ModelNameDetector
