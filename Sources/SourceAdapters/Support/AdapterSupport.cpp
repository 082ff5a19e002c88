#include "SourceAdapters/Support/AdapterSupport.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "AppCore/ImagePayloads.h"
#include "AppCore/TolvaTranscriptMetadata.h"
#include "Platform/Calendar.h"
#include "Platform/Error.h"
#include "Platform/Files.h"
#include "Platform/Numbers.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"

namespace tolva::AdapterSupport {

// ---- Where a source is looked for ---------------------------------------------------------------

std::vector<std::filesystem::path> overrideOrDefaultLocations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment, SourceKind kind,
    const std::vector<std::filesystem::path>& defaults) {
    const std::optional<std::string> override = settings.rootOverride(kind);
    if (override && !text::isBlank(*override)) return {environment.resolving(*override)};
    std::vector<std::filesystem::path> locations;
    for (const std::filesystem::path& location : defaults)
        locations.push_back(environment.resolving(location.native()));
    return locations;
}

std::filesystem::path belowAbsoluteRoot(std::string_view root,
                                        std::initializer_list<std::string_view> components) {
    if (!root.starts_with('/')) return {};
    std::string path(root);
    for (std::string_view component : components) path = paths::join(path, component);
    return path;
}

// ---- Dates --------------------------------------------------------------------------------------

bool isPlausibleDate(Date date) { return date >= kEarliestPlausibleDate && date < kEndOfPlausibleDates; }

Date dateFrom(double number, Date defaultDate) {
    // The unit is told by the size alone, so a count in microseconds reads as milliseconds of a
    // year far beyond the plausible span, and is refused with the rest.
    const Date date = number > 9999999999.0 ? number / 1000.0 : number;
    return isPlausibleDate(date) ? date : defaultDate;
}

Date dateFrom(const Json* value, Date defaultDate) {
    if (!value) return defaultDate;
    if (value->is_number()) return dateFrom(value->get<double>(), defaultDate);
    if (value->is_string()) {
        const auto number = numbers::parseDouble(value->get_ref<const std::string&>());
        return number ? dateFrom(*number, defaultDate) : defaultDate;
    }
    return defaultDate;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "yyyy-MM-dd HH:mm:ss" optionally followed by ".SSS": the shape is checked here, the calendar
// values by the internet date-time reader once the text is in that form with a UTC designator.
std::optional<Date> dateFromZonelessText(std::string_view text) {
    static constexpr std::string_view pattern = "dddd-dd-dd dd:dd:dd";
    const bool withFraction = text.size() == pattern.size() + 4;
    if (text.size() != pattern.size() && !withFraction) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char expected = i < pattern.size() ? pattern[i] : (i == pattern.size() ? '.' : 'd');
        if (expected == 'd' ? !isDigit(text[i]) : text[i] != expected) return std::nullopt;
    }
    std::string internet(text);
    internet[10] = 'T';
    internet += 'Z';
    return calendar::parseISO8601(internet, withFraction);
}

}  // namespace

std::optional<Date> dateFromISO8601(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    std::optional<Date> date = calendar::parseISO8601(*text, true);
    if (!date) date = calendar::parseISO8601(*text, false);
    if (!date) date = dateFromZonelessText(*text);
    if (date && !isPlausibleDate(*date)) return std::nullopt;
    return date;
}

std::optional<Date> carriedDate(const Json* value) {
    if (!value) return std::nullopt;
    std::optional<double> number;
    if (value->is_string()) {
        const std::string& text = value->get_ref<const std::string&>();
        number = numbers::parseDouble(text);
        if (!number) return dateFromISO8601(text);
    } else if (value->is_number()) {
        number = value->get<double>();
    }
    if (!number) return std::nullopt;
    const Date date = dateFrom(*number, std::numeric_limits<double>::quiet_NaN());
    if (std::isnan(date)) return std::nullopt;
    return date;
}

// ---- Text, roles, titles ------------------------------------------------------------------------

namespace {

std::string joinedNonBlankTexts(const Json& container) {
    std::string joined;
    bool first = true;
    for (const Json& element : container) {
        std::string piece = extractText(&element);
        if (text::isBlank(piece)) continue;
        if (!first) joined += "\n\n";
        joined += piece;
        first = false;
    }
    return joined;
}

const std::string* stringMember(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

std::string scalarText(const Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_number_integer()) return value.dump();
    if (value.is_number()) return numbers::shortestText(value.get<double>());
    return "null";
}

// Gemini's part for a picture sent inline ({"inlineData": {"mimeType": "image/png", "data": …}}, or
// the snake-case spelling): read as any other object, its media type would become the text.
bool isInlineImagePart(const Json& object) {
    for (const char* key : {"inlineData", "inline_data"}) {
        auto data = object.find(key);
        if (data == object.end() || !data->is_object()) continue;
        for (const char* typeKey : {"mimeType", "mime_type"}) {
            const std::string* type = stringMember(*data, typeKey);
            if (type && text::lowercased(*type).starts_with("image/")) return true;
        }
    }
    return false;
}

// An image block of the messages APIs the sources keep ({"type": "image", "source": {…base64…}},
// "input_image", "image_url", Gemini's inline picture): its payload is no text.
bool isImageBlock(const Json& object) {
    const std::string* type = stringMember(object, "type");
    return (type && (*type == "image" || *type == "input_image" || *type == "image_url")) ||
           isInlineImagePart(object);
}

}  // namespace

std::string extractText(const Json* value) {
    if (!value) return {};
    if (value->is_string()) return value->get_ref<const std::string&>();
    if (value->is_array()) return joinedNonBlankTexts(*value);
    if (!value->is_object()) return scalarText(*value);
    if (isImageBlock(*value)) return std::string(ImagePayloads::kPlaceholder);

    for (const char* key : {"text", "value", "content"}) {
        if (const std::string* text = stringMember(*value, key)) return *text;
    }
    for (const char* key : {"input_text", "output_text", "content", "message", "delta"}) {
        auto it = value->find(key);
        if (it != value->end()) return extractText(&*it);
    }
    return joinedNonBlankTexts(*value);
}

ConversationRole roleFrom(std::optional<std::string_view> text, ConversationRole fallback) {
    if (!text) return fallback;
    const std::string word = text::lowercased(text::trimmed(*text));
    if (word.empty()) return fallback;

    struct Synonym {
        std::string_view word;
        ConversationRole role;
    };
    static constexpr std::array<Synonym, 17> table = {{
        {"user", ConversationRole::user},
        {"human", ConversationRole::user},
        {"assistant", ConversationRole::assistant},
        {"model", ConversationRole::assistant},
        {"ai", ConversationRole::assistant},
        {"gemini", ConversationRole::assistant},
        {"cline", ConversationRole::assistant},
        {"roo", ConversationRole::assistant},
        {"roo code", ConversationRole::assistant},
        {"copilot", ConversationRole::assistant},
        {"system", ConversationRole::system},
        {"info", ConversationRole::system},
        {"warning", ConversationRole::system},
        {"error", ConversationRole::system},
        {"tool", ConversationRole::tool},
        {"tool_use", ConversationRole::tool},
        {"tool_result", ConversationRole::tool},
    }};
    for (const Synonym& synonym : table) {
        if (synonym.word == word) return synonym.role;
    }
    return fallback;
}

std::string titleFrom(const std::vector<std::optional<std::string>>& candidates, std::string_view fallback,
                      std::size_t limit) {
    for (const auto& candidate : candidates) {
        if (!candidate) continue;
        std::string trimmed = text::trimmed(*candidate);
        if (!trimmed.empty()) return text::prefixGraphemes(trimmed, limit);
    }
    return text::prefixGraphemes(fallback, limit);
}

std::optional<std::string> firstUserText(const std::vector<MessageRecord>& messages) {
    const MessageRecord* first = nullptr;
    for (const MessageRecord& message : messages) {
        if (message.role != ConversationRole::user) continue;
        if (!text::trimmedView(message.text).starts_with('/')) return message.text;
        if (!first) first = &message;
    }
    if (!first) return std::nullopt;
    return first->text;
}

// ---- Identifiers --------------------------------------------------------------------------------

std::string stableConversationID(SourceKind kind, std::string_view sourceID) {
    std::string id(rawValue(kind));
    id += ':';
    id += sourceID;
    return id;
}

std::string stableMessageID(SourceKind kind, std::string_view conversationID, std::int64_t ordinal) {
    std::string id = stableConversationID(kind, conversationID);
    id += ":message:";
    id += std::to_string(ordinal);
    return id;
}

// ---- JSON text and whole-file loaders ----------------------------------------------------------

namespace {

constexpr int kMaximumWrittenJsonDepth = 1024;

// Non-finite numbers have no JSON form, and a writer recursing into an unbounded nesting could
// overflow the stack.
bool isWritable(const Json& value, int depth) {
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (!value.is_structured()) return true;
    if (depth >= kMaximumWrittenJsonDepth) return false;
    for (const Json& element : value) {
        if (!isWritable(element, depth + 1)) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> jsonString(const Json& value) {
    if (!value.is_structured() || !isWritable(value, 0)) return std::nullopt;
    return writeJsonCompact(value);
}

std::string activityMetadataJSON(std::string_view kind) {
    return *jsonString(Json{{TolvaTranscriptMetadata::internalActivityKindKey, kind}});
}

std::optional<std::string> loadDataFile(const std::filesystem::path& file, std::size_t maximumBytes,
                                        files::ReadProblem* problem) {
    return files::readRegularFile(file, maximumBytes, problem);
}

void throwUnreadableFile(const std::filesystem::path& file, const std::string& reason) {
    throw Error("The file \u201c" + file.string() + "\u201d couldn't be read: " + reason + ".");
}

std::optional<std::string> loadStoreFile(const std::filesystem::path& file, std::size_t maximumBytes) {
    files::ReadProblem problem;
    auto bytes = loadDataFile(file, maximumBytes, &problem);
    if (!bytes && !problem.gone) throwUnreadableFile(file, problem.reason);
    return bytes;
}

void requireReadableDatabaseFile(const std::filesystem::path& file) {
    files::ReadProblem problem;
    std::uint64_t size = 0;
    const files::FileDescriptor fd = files::openRegularFile(file, &size, &problem);
    if (!fd.valid() && !problem.gone) throwUnreadableFile(file, problem.reason);
    if (fd.valid() && size == 0) throwUnreadableFile(file, "it is empty");
}

std::optional<std::string> loadTextFile(const std::filesystem::path& file, std::size_t maximumBytes) {
    auto bytes = loadDataFile(file, maximumBytes);
    if (!bytes || !text::isValidUTF8(*bytes)) return std::nullopt;
    return bytes;
}

namespace {

std::optional<Json> loadJSONDocument(const std::filesystem::path& file, std::size_t maximumBytes,
                                     bool wantObject) {
    auto bytes = loadDataFile(file, maximumBytes);
    if (!bytes) return std::nullopt;
    auto document = parseJsonDocument(*bytes);
    if (!document || document->is_object() != wantObject) return std::nullopt;
    return document;
}

}  // namespace

std::optional<Json> loadJSONObject(const std::filesystem::path& file, std::size_t maximumBytes) {
    return loadJSONDocument(file, maximumBytes, true);
}

std::optional<Json> loadJSONArray(const std::filesystem::path& file, std::size_t maximumBytes) {
    return loadJSONDocument(file, maximumBytes, false);
}

}  // namespace tolva::AdapterSupport
