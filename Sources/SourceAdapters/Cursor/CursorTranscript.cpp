#include "SourceAdapters/Cursor/CursorTranscript.h"

#include <algorithm>
#include <array>
#include <deque>
#include <utility>

#include "AppCore/AnalyticsFactExtractor.h"
#include "AppCore/ConversationProjectGrouping.h"
#include "AppCore/TolvaTranscriptMetadata.h"
#include "Platform/Files.h"
#include "Platform/Numbers.h"
#include "Platform/PathText.h"
#include "Platform/ReturnedMemory.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/JSONLineReader.h"

namespace tolva::CursorTranscript {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTitleLimit = 100;

struct ToolInputKey {
    const char* key;
    const char* label;  // nullptr: the value alone, and only text qualifies
};
constexpr std::array<ToolInputKey, 14> kToolInputKeys = {{{"description", nullptr},
                                                          {"explanation", nullptr},
                                                          {"command", "Command: "},
                                                          {"path", "Path: "},
                                                          {"target_directory", "Target: "},
                                                          {"working_directory", "Working directory: "},
                                                          {"file_path", "Path: "},
                                                          {"glob_pattern", "Glob: "},
                                                          {"pattern", "Pattern: "},
                                                          {"query", "Query: "},
                                                          {"search_term", "Search: "},
                                                          {"url", "URL: "},
                                                          {"offset", "Offset: "},
                                                          {"limit", "Limit: "}}};

const Json* member(const Json& object, std::string_view key) {
    return object.is_object() ? jsonMember(object, key) : nullptr;
}

std::optional<std::string> textMember(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::string itemType(const Json& item) { return text::lowercased(textMember(item, "type").value_or("")); }

// The member `key` of a line being read, which its reading may change.
Json* lineMember(Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(std::string(key));
    return found == object.end() ? nullptr : &*found;
}

// The item list of a content value: a text is one text item, an object the one item, an array its
// objects and texts. Objects are pointed to where they stand; items made of texts are kept in `made`.
// A content that is one text is moved into its item when `takeText`: its place holds nothing then.
std::vector<Json*> contentItems(Json* content, std::deque<Json>& made, bool takeText) {
    auto textItem = [&](const Json& text) {
        return &made.emplace_back(Json{{"type", "text"}, {"text", text}});
    };
    if (!content) return {};
    if (content->is_string()) {
        if (!takeText) return {textItem(*content)};
        Json& item = made.emplace_back(Json::object());
        item["type"] = "text";
        item["text"] = std::move(*content);
        return {&item};
    }
    if (content->is_object()) return {content};
    std::vector<Json*> items;
    if (!content->is_array()) return items;
    for (Json& element : *content) {
        if (element.is_object()) items.push_back(&element);
        if (element.is_string()) items.push_back(textItem(element));
    }
    return items;
}

std::optional<std::string> toolInputValue(const Json& value, bool textOnly) {
    if (value.is_string()) return text::trimmed(value.get_ref<const std::string&>());
    if (textOnly) return std::nullopt;
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    if (value.is_number_integer()) return value.dump();
    if (value.is_number()) return numbers::shortestText(value.get<double>());
    return std::nullopt;
}

std::string formattedToolUseText(const Json& item) {
    std::vector<std::string> lines;
    if (auto name = textMember(item, "name"); name && !text::isBlank(*name))
        lines.push_back(text::trimmed(*name));
    if (const Json* input = member(item, "input"); input && input->is_object()) {
        for (const ToolInputKey& key : kToolInputKeys) {
            const Json* value = member(*input, key.key);
            auto shown = value ? toolInputValue(*value, key.label == nullptr) : std::nullopt;
            if (shown && !shown->empty()) lines.push_back(std::string(key.label ? key.label : "") + *shown);
        }
    }
    if (lines.empty()) return AdapterSupport::extractText(item);
    std::string joined = lines.front();
    for (std::size_t i = 1; i < lines.size(); ++i) joined += "\n" + lines[i];
    return joined;
}

// The text without its leading and trailing white space, trimmed where it stands: a long text is
// not copied once more for it.
std::string trimmedInPlace(std::string text) {
    const std::string_view kept = text::trimmedView(text);
    if (kept.size() == text.size()) return text;
    // Mostly white space: the copy is the smaller.
    if (kept.size() < text.size() / 2) return std::string(kept);
    const auto begin = static_cast<std::size_t>(kept.data() - text.data());
    text.erase(begin + kept.size());
    text.erase(0, begin);
    return text;
}

std::string displayText(const Json& item) {
    const std::string type = itemType(item);
    if (type == "tool_use") return formattedToolUseText(item);
    if (type == "tool_result") return AdapterSupport::extractText(member(item, "content"));
    if (type == "thinking") return textMember(item, "thinking").value_or("");
    return AdapterSupport::extractText(item);
}

// The member of the item that displayText gives as it stands, when there is one: that text can be
// moved into its message rather than copied.
std::string* displayTextMember(Json& item) {
    const std::string type = itemType(item);
    const auto text = [&](std::string_view key) -> std::string* {
        Json* value = lineMember(item, key);
        return value && value->is_string() ? &value->get_ref<std::string&>() : nullptr;
    };
    if (type == "tool_use") return nullptr;
    if (type == "tool_result") return text("content");
    if (type == "thinking") return text("thinking");
    for (const char* key : {"text", "value", "content"}) {
        if (std::string* found = text(key)) return found;
    }
    return nullptr;
}

// Writes the object as compact JSON (keys in byte order, as the writer orders them) with the value
// of member `key` left out: `before` receives the text up to that value, `after` the rest. A member
// the object lacks is added in its place in key order.
void writeAround(const Json& object, const std::string& key, std::string& before, std::string& after) {
    std::string* out = &before;
    bool any = false;
    const auto name = [&](const std::string& member) {
        if (any) out->push_back(',');
        appendJsonString(*out, member);
        out->push_back(':');
        any = true;
    };
    out->push_back('{');
    bool placed = false;
    for (const auto& [member, value] : object.items()) {
        if (!placed && member >= key) {
            name(key);
            placed = true;
            out = &after;
            if (member == key) continue;
        }
        name(member);
        *out += writeJsonCompact(value);
    }
    if (!placed) {
        name(key);
        out = &after;
    }
    out->push_back('}');
}

// The raw JSON of each message of a line: the line with its content reduced to the one item. The
// rest of the line is written once, so a line of many items costs its size once rather than once
// an item. Lines come parsed under the depth cap, so every one can be written.
class ItemRawJSON {
public:
    ItemRawJSON(const Json& line, const Json* body) {
        if (body) {
            std::string bodyBefore, bodyAfter;
            writeAround(line, "message", before_, after_);
            writeAround(*body, "content", bodyBefore, bodyAfter);
            before_ += bodyBefore;
            after_.insert(0, bodyAfter);
        } else {
            writeAround(line, "content", before_, after_);
        }
        before_.push_back('[');
        after_.insert(after_.begin(), ']');
    }

    // Written into room of its exact size: a long item's text is not grown by doubling and copied.
    std::string operator()(const Json& item) const {
        std::string text;
        text.reserve(before_.size() + compactJsonSize(item) + after_.size());
        text.append(before_);
        appendJsonCompact(text, item);
        text.append(after_);
        return text;
    }

private:
    std::string before_, after_;
};

std::optional<std::string> metadataJSON(const std::string& type, ConversationRole lineRole,
                                        bool toolActivity) {
    const char* kind = nullptr;
    if (type == "tool_use") kind = "tool_call";
    if (type == "tool_result") kind = "tool_result";
    if (type == "thinking") kind = "reasoning";
    if (type == "text" && lineRole == ConversationRole::assistant && toolActivity) kind = "agent_planning";
    if (!kind) return std::nullopt;
    return AdapterSupport::activityMetadataJSON(kind);
}

ConversationRole lineRole(const Json& line, const Json* body) {
    auto word = textMember(line, "role");
    if (!word && body) word = textMember(*body, "role");
    return AdapterSupport::roleFrom(word, ConversationRole::assistant);
}

// The line's own date (seconds, milliseconds or ISO 8601): the first present of its date keys
// decides.
std::optional<Date> transcriptLineDate(const Json& line) {
    for (const char* key : {"timestamp", "createdAt", "updatedAt"}) {
        if (const Json* value = member(line, key)) return AdapterSupport::carriedDate(value);
    }
    return std::nullopt;
}

std::string messageIDText(const std::string& conversationID, std::int64_t ordinal) {
    return AdapterSupport::stableMessageID(SourceKind::cursor, conversationID, ordinal);
}

bool isToolItemType(const std::string& type) { return type == "tool_use" || type == "tool_result"; }

// What the messages of one line share.
struct LineContext {
    const std::string& conversationID;
    Date timestamp;
    ConversationRole role;
    std::optional<std::string> lineID;
    bool toolActivity;
    std::size_t itemCount;
    std::optional<ItemRawJSON> rawJSON;  // absent: the messages are only counted, made without it
};

// The message of the line's item at `position` of its items, or nothing when its text is blank. A
// text that a member of the item holds as it stands is left there (the message's text empty), for
// takeDisplayText once the item has been looked at.
std::optional<MessageRecord> itemMessage(Json& item, std::size_t position, std::int64_t ordinal,
                                         const LineContext& line) {
    std::string messageText;
    if (const std::string* member = displayTextMember(item)) {
        if (text::trimmedView(*member).empty()) return std::nullopt;
    } else {
        messageText = trimmedInPlace(displayText(item));
        if (messageText.empty()) return std::nullopt;
    }
    const std::string type = itemType(item);
    MessageRecord message;
    message.stableID = messageIDText(line.conversationID, ordinal);
    message.conversationID = line.conversationID;
    if (line.lineID) {
        message.sourceMessageID =
            line.itemCount > 1 ? *line.lineID + ":" + std::to_string(position) : *line.lineID;
    }
    message.role = isToolItemType(type) ? ConversationRole::tool : line.role;
    message.text = std::move(messageText);
    message.createdAt = line.timestamp;
    message.ordinal = ordinal;
    message.contentKind = MessageContentKind::text;
    if (line.rawJSON) message.rawJSON = (*line.rawJSON)(item);
    message.metadataJSON = metadataJSON(type, line.role, line.toolActivity);
    return message;
}

// The message's text moved out of the item that holds it (see itemMessage); the item is let go of
// after.
void takeDisplayText(Json& item, MessageRecord& message) {
    if (!message.text.empty()) return;
    if (std::string* member = displayTextMember(item)) message.text = trimmedInPlace(std::move(*member));
}

// Shows `observe` the line as the message of `item` holds it in its raw JSON (the line with the
// content at `place`, where ItemRawJSON leaves the items out, reduced to the one item) when that
// reads back from the text as it stands, the line put back as it was afterwards. `item` stands in
// `place` or is its element, or was made apart.
template <class Observe>
void observeAsItemJSON(Json& line, Json& place, Json& item, const MessageRecord& message, Observe&& observe) {
    Json held = std::move(place);
    Json& itemNow = &item == &place ? held : item;
    place = Json::array();
    place.push_back(std::move(itemNow));
    observe(message, readsBackAsItself(line) ? &line : nullptr);
    itemNow = std::move(place.front());
    place = std::move(held);
}

// Hands each message of the line to `emit`, ordinals from `startingOrdinal`; the line's content
// items are emptied as their messages are made. Returns how many were made. Before each is handed,
// `observe` is given it with the parsed form of its raw JSON when the line can stand for that
// (nullptr when not: its items stand where the raw JSON keeps them, or it would not read back).
template <class Observe, class Emit>
std::size_t lineMessages(Json& line, const std::string& conversationID, std::int64_t startingOrdinal,
                         Date timestamp, Observe&& observe, Emit&& emit, bool withRawJSON = true) {
    Json* body = lineMember(line, "message");
    if (body && !body->is_object()) body = nullptr;
    Json* content = body ? lineMember(*body, "content") : nullptr;
    if (!content) content = lineMember(line, "content");
    if (!content) content = lineMember(line, "text");
    // Where ItemRawJSON leaves the items out: content standing there is not in the rest of the JSON.
    Json* const itemPlace = body ? lineMember(*body, "content") : lineMember(line, "content");
    const bool inItemPlace = content && content == itemPlace;
    std::deque<Json> madeItems;
    const std::vector<Json*> items = contentItems(content, madeItems, inItemPlace);
    if (items.empty()) return 0;
    const bool toolActivity = std::any_of(items.begin(), items.end(),
                                          [](const Json* item) { return isToolItemType(itemType(*item)); });
    // Written before any item goes: a line whose items stand under "text" keeps them in the rest.
    const LineContext context{conversationID,
                              timestamp,
                              lineRole(line, body),
                              textMember(line, "id"),
                              toolActivity,
                              items.size(),
                              withRawJSON ? std::optional(ItemRawJSON(line, body)) : std::nullopt};
    std::size_t made = 0;
    for (std::size_t position = 0; position < items.size(); ++position) {
        // Each item goes once its message is made, so that the line's parsed items and their
        // messages are not all held at once.
        Json& item = *items[position];
        auto message =
            itemMessage(item, position, startingOrdinal + static_cast<std::int64_t>(made), context);
        if (message) {
            if (inItemPlace) {
                observeAsItemJSON(line, *itemPlace, item, *message, observe);
            } else {
                observe(*message, nullptr);
            }
            takeDisplayText(item, *message);
        }
        item = nullptr;
        if (!message) continue;
        emit(std::move(*message));
        ++made;
    }
    return made;
}

// Where a line's content items may stand: the places lineMessages looks in.
enum class ItemPlace : std::size_t { bodyContent, lineContent, lineText };
constexpr std::size_t kItemPlaces = 3;

// A parser callback that leaves out, as each ends, the elements of every array standing where a
// line's items may stand, after handing each to `visit` (which may move from it).
class ItemArrayFilter {
public:
    using Visit = std::function<void(ItemPlace place, Json& element, int depth)>;
    explicit ItemArrayFilter(Visit visit) : visit_(std::move(visit)) {}

    std::array<int, kItemPlaces> arrays{};  // arrays met at each place
    int messageKeys = 0;                    // "message" members of the line

    bool operator()(int depth, Json::parse_event_t event, Json& parsed) {
        using Event = Json::parse_event_t;
        const auto at = static_cast<std::size_t>(depth);
        if (event == Event::key) {
            if (keys_.size() <= at) keys_.resize(at + 1);
            keys_[at] = parsed.get<std::string>();
            if (depth == 1 && keys_[at] == "message") ++messageKeys;
            return true;
        }
        if (event == Event::object_start || event == Event::array_start) {
            if (kinds_.size() <= at) kinds_.resize(at + 1);
            kinds_[at] = event == Event::object_start ? Kind::object : Kind::array;
            if (event == Event::array_start && !open_) {
                open_ = placeOf(depth);
                if (open_) {
                    openDepth_ = depth;
                    ++arrays[static_cast<std::size_t>(*open_)];
                }
            }
            return true;
        }
        if (open_ && event == Event::array_end && depth == openDepth_) {
            open_.reset();
            return true;
        }
        const bool elementEnds =
            event == Event::object_end || event == Event::array_end || event == Event::value;
        if (!open_ || depth != openDepth_ + 1 || !elementEnds) return true;
        visit_(*open_, parsed, depth);
        return false;
    }

private:
    enum class Kind : char { object, array };

    const std::string* keyAt(std::size_t depth) const {
        return depth < keys_.size() ? &keys_[depth] : nullptr;
    }
    bool objectAt(std::size_t depth) const { return depth < kinds_.size() && kinds_[depth] == Kind::object; }

    std::optional<ItemPlace> placeOf(int depth) const {
        if (!objectAt(0)) return std::nullopt;
        if (depth == 1 && keyAt(1)) {
            if (*keyAt(1) == "content") return ItemPlace::lineContent;
            if (*keyAt(1) == "text") return ItemPlace::lineText;
        }
        if (depth == 2 && objectAt(1) && keyAt(1) && *keyAt(1) == "message" && keyAt(2) &&
            *keyAt(2) == "content")
            return ItemPlace::bodyContent;
        return std::nullopt;
    }

    Visit visit_;
    std::vector<std::string> keys_;  // the key last met at each depth
    std::vector<Kind> kinds_;        // the container last opened at each depth
    std::optional<ItemPlace> open_;
    int openDepth_ = 0;
};

// Reads a transcript's lines into messages, handed over in pieces or kept, with what the
// conversation's record takes from them.
class TranscriptReader {
public:
    TranscriptReader(const std::string& conversationID, Date defaultLineDate, const PieceReading* reading,
                     const std::string& sourcePath)
        : conversationID_(conversationID),
          defaultLineDate_(defaultLineDate),
          reading_(reading),
          blob_(reading ? reading->blobObservations : nullptr),
          sourcePath_(sourcePath) {}

    std::vector<MessageRecord> messages;  // those not handed over
    std::size_t count = 0;
    std::optional<Date> earliest, latest;  // the own dates of the lines that gave messages
    std::string lastText;                  // of the last message, when none is handed over

    // The text lines of the contents in turn, after start(contents), then finish(); `line` is a view
    // into them. What lies between the lines read (line ends, lines skipped for their length) is
    // observed for the facts as the blob's text. Returns false once the contents are let go of: no
    // line follows then.
    bool read(std::string_view line) {
        // The last line, when no line end follows it, may come as a copy of the contents' end.
        const std::less<const char*> before;
        if (before(line.data(), contents_.data()) || before(contents_.data() + contents_.size(), line.data()))
            line = contents_.substr(contents_.size() - line.size());
        if (blob_) observeUnread(line.data());
        readLine(line);
        if (released()) return false;  // with what followed the line observed
        unreadFrom_ = line.data() + line.size();
        return true;
    }
    void finish() {
        if (blob_ && !released()) observeUnread(contents_.data() + contents_.size());
        handOver();
    }
    // `releasable`, when given, holds the contents, and is let go of as soon as the last line is
    // parsed, before its messages are made.
    void start(std::string_view contents, std::string* releasable = nullptr) {
        contents_ = contents;
        unreadFrom_ = contents.data();
        releasable_ = releasable;
        releasing_ = releasable != nullptr;
    }

    std::string title() const { return title_ ? *title_ : frontTitle_; }

private:
    enum class ItemByItem { read, notObject, wholeNeeded };

    void observeUnread(const char* upTo) {
        if (upTo > unreadFrom_) {
            AnalyticsFactExtractor::observeBlobText(
                std::string_view(unreadFrom_, static_cast<std::size_t>(upTo - unreadFrom_)), sourcePath_,
                *blob_);
        }
    }

    bool counting() const { return reading_ && reading_->onlyCounted; }
    bool released() const { return releasing_ && !releasable_; }

    // Once the line now parsed is the last of the contents (only line ends follow it), the
    // contents are let go of when that was asked for: what follows the line is observed first, as
    // finish() would have. A large file's pages go back to the system: the texts made next from
    // its line are as large and seldom fit where it stood.
    void releaseAfter(std::string_view line) {
        if (!releasing_ || !releasable_) return;
        const std::string_view rest =
            contents_.substr(static_cast<std::size_t>(line.data() - contents_.data()) + line.size());
        if (rest.find_first_not_of("\n\v\f\r") != std::string_view::npos) return;
        if (blob_) {
            unreadFrom_ = rest.data();
            observeUnread(rest.data() + rest.size());
        }
        returnedMemory::release(*releasable_);
        releasable_ = nullptr;
        contents_ = {};
        unreadFrom_ = nullptr;
    }

    void readLine(std::string_view text) {
        const bool single = !JSONLineReader::holdsUnicodeLineEnd(text);
        if (single && reading_ && text.size() >= reading_->itemByItemFrom) {
            const ItemByItem read = readItemByItem(text);
            if (read == ItemByItem::read) return;
            if (read == ItemByItem::notObject) {
                if (blob_) AnalyticsFactExtractor::observeBlobText(text, sourcePath_, *blob_);
                return;
            }
        }
        bool observed = false;
        JSONLineReader::forEachJSONObjectInLine(text, [&](Json& line, std::string_view piece) {
            const bool whole = single && piece.size() == text.size();
            if (blob_ && whole) {
                blob_->addBlobLine(line, sourcePath_);
                observed = true;
            }
            if (whole) releaseAfter(text);
            readObject(line);
            return true;
        });
        if (blob_ && !observed) AnalyticsFactExtractor::observeBlobText(text, sourcePath_, *blob_);
    }

    void readObject(Json& line) {
        const std::optional<Date> own = transcriptLineDate(line);
        const std::size_t made = lineMessages(
            line, conversationID_, static_cast<std::int64_t>(count), dateOf(own),
            [&](const MessageRecord& message, const Json* rawJSON) { observe(message, rawJSON); },
            [&](MessageRecord message) { take(std::move(message)); }, !counting());
        if (made > 0) dated(own);
    }

    // A line without a date of its own follows the one before it; before any, the file's time.
    Date dateOf(std::optional<Date> own) const { return own.value_or(latest.value_or(defaultLineDate_)); }

    void dated(std::optional<Date> own) {
        if (!own) return;
        earliest = earliest ? std::min(*earliest, *own) : *own;
        latest = latest ? std::max(*latest, *own) : *own;
    }

    // A long line whose items stand in an array read one item at a time: the line is parsed once
    // with every item array left empty (what each message's JSON holds besides its item, and what
    // decides where the items stand), then again for the items, each made into its message and
    // dropped. Lines where that could differ from the whole line's reading (an item array at a
    // place not taken, an item array or "message" given twice, items kept in each message's JSON)
    // are read whole.
    ItemByItem readItemByItem(std::string_view text) {
        std::array<std::size_t, kItemPlaces> elements{}, items{};
        std::array<bool, kItemPlaces> toolActivity{};
        ItemArrayFilter outlineFilter([&](ItemPlace place, Json& element, int) {
            const auto at = static_cast<std::size_t>(place);
            ++elements[at];
            if (element.is_object() || element.is_string()) ++items[at];
            if (element.is_object() && isToolItemType(itemType(element))) toolActivity[at] = true;
        });
        std::optional<Json> outline = parseJsonDocument(text, std::ref(outlineFilter));
        if (!outline || !outline->is_object()) return ItemByItem::notObject;
        Json* body = lineMember(*outline, "message");
        if (body && !body->is_object()) body = nullptr;
        ItemPlace place = ItemPlace::bodyContent;
        Json* content = body ? lineMember(*body, "content") : nullptr;
        for (const auto& [key, at] :
             {std::pair{"content", ItemPlace::lineContent}, {"text", ItemPlace::lineText}}) {
            if (content) break;
            content = lineMember(*outline, key);
            place = at;
        }
        const auto at = static_cast<std::size_t>(place);
        for (std::size_t other = 0; other < kItemPlaces; ++other) {
            if (other != at && elements[other] > 0) return ItemByItem::wholeNeeded;
        }
        if (outlineFilter.messageKeys > 1 || outlineFilter.arrays[at] > 1) return ItemByItem::wholeNeeded;
        if (!content || elements[at] == 0) {  // nothing was left out: the outline is the line
            if (blob_) blob_->addBlobLine(*outline, sourcePath_);
            releaseAfter(text);
            readObject(*outline);
            return ItemByItem::read;
        }
        if (place == ItemPlace::lineText || (place == ItemPlace::lineContent && body))
            return ItemByItem::wholeNeeded;

        // The facts see the outline and the items apart where that is what the whole line shows
        // them: no object above the items that the walks look into only in part, no prompt.
        FactObservations parts;
        bool partsAsWhole = blob_ && FactObservations::looksIntoEveryMember(*outline) &&
                            (!body || FactObservations::looksIntoEveryMember(*body));
        if (partsAsWhole) parts.addBlobLine(*outline, sourcePath_);
        const std::optional<Date> own = transcriptLineDate(*outline);
        const LineContext context{conversationID_,
                                  dateOf(own),
                                  lineRole(*outline, body),
                                  textMember(*outline, "id"),
                                  toolActivity[at],
                                  items[at],
                                  counting() ? std::nullopt : std::optional(ItemRawJSON(*outline, body))};
        outline.reset();
        std::size_t position = 0, made = 0;
        ItemArrayFilter itemFilter([&](ItemPlace found, Json& element, int depth) {
            if (found != place) return;
            if (partsAsWhole) parts.addBlobLineElement(element, sourcePath_, depth);
            if (!element.is_object() && !element.is_string()) return;
            Json item = element.is_string() ? Json{{"type", "text"}, {"text", std::move(element)}}
                                            : std::move(element);
            auto message = itemMessage(item, position++, static_cast<std::int64_t>(count), context);
            if (!message) return;
            observe(*message, nullptr);
            takeDisplayText(item, *message);
            take(std::move(*message));
            ++made;
        });
        parseJsonDocument(text, std::ref(itemFilter));
        if (made > 0) dated(own);
        if (blob_) {
            if (partsAsWhole && !parts.sawSystemPrompt()) {
                blob_->absorb(std::move(parts));
            } else {
                AnalyticsFactExtractor::observeBlobText(text, sourcePath_, *blob_);
            }
        }
        return ItemByItem::read;
    }

    // What the facts draw from the JSON of the message about to be taken, its raw JSON given parsed
    // when the line stands for it.
    void observe(const MessageRecord& message, const Json* rawJSON) {
        if (observingMessages())
            AnalyticsFactExtractor::observeMessageJSON(message, count, rawJSON, pieceObserved_);
    }

    bool observingMessages() const { return reading_ && reading_->observedMessages; }

    void take(MessageRecord message) {
        noteTitle(message);
        pieceBytes_ += message.text.size() + (message.rawJSON ? message.rawJSON->size() : 0);
        messages.push_back(std::move(message));
        ++count;
        if (reading_ && (messages.size() >= kPieceMessages || pieceBytes_ >= kPieceBytes)) handOver();
    }

    void handOver() {
        if (messages.empty()) return;
        if (!reading_) {
            lastText = messages.back().text;
            return;
        }
        if (observingMessages()) {
            const std::size_t firstIndex = count - messages.size();
            reading_->observedMessages(std::move(messages), firstIndex, std::move(pieceObserved_));
            pieceObserved_ = FactObservations();
        } else {
            reading_->messages(std::move(messages));
        }
        messages = std::vector<MessageRecord>();
        pieceBytes_ = 0;
    }

    // The title: the first user or assistant text that is not blank once cleaned, else the first
    // message's cleaned text.
    void noteTitle(const MessageRecord& message) {
        if (title_) return;
        const bool candidate =
            message.role == ConversationRole::user || message.role == ConversationRole::assistant;
        if (!candidate && count > 0) return;
        std::string cleaned =
            text::prefixGraphemes(cleanedTranscriptTitleCandidate(message.text), kTitleLimit);
        if (candidate && !cleaned.empty()) title_ = cleaned;
        if (count == 0) frontTitle_ = std::move(cleaned);
    }

    const std::string& conversationID_;
    const Date defaultLineDate_;
    const PieceReading* reading_;
    FactObservations* blob_;
    const std::optional<std::string> sourcePath_;
    std::string_view contents_;
    const char* unreadFrom_ = nullptr;
    std::string* releasable_ = nullptr;  // null once let go of, when releasing_
    bool releasing_ = false;
    std::size_t pieceBytes_ = 0;
    FactObservations pieceObserved_;  // of the messages not handed over, when observing them
    std::optional<std::string> title_;
    std::string frontTitle_;
};

}  // namespace

bool isArchived(const Json& project) {
    for (const char* key : {"isArchived", "archived"}) {
        if (const Json* value = member(project, key); value && value->is_boolean()) return value->get<bool>();
    }
    return false;
}

// Tag pairs are found by plain search rather than by a lazy regular expression, which a prompt of
// many unclosed tags would make quadratic: the first opening tag with a closing tag after it, and
// the first such closing tag, are what the lazy match would take.
std::string cleanedTranscriptTitleCandidate(std::string_view text) {
    constexpr std::string_view kQueryOpen = "<user_query>", kQueryClose = "</user_query>";
    constexpr std::string_view kImagesOpen = "<image_files>", kImagesClose = "</image_files>";
    constexpr std::string_view kImageMarker = "[Image]";
    if (const auto open = text.find(kQueryOpen); open != std::string_view::npos) {
        const auto begin = open + kQueryOpen.size();
        if (const auto close = text.find(kQueryClose, begin); close != std::string_view::npos) {
            std::string query = text::trimmed(text.substr(begin, close - begin));
            if (!query.empty()) return query;
        }
    }
    // Without a complete block the text is cleaned where it stands, not copied first.
    std::string withoutBlocks;
    std::string_view rest = text;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find(kImagesOpen, at);
        const auto close =
            open == std::string_view::npos ? open : text.find(kImagesClose, open + kImagesOpen.size());
        if (close == std::string_view::npos) break;
        withoutBlocks.append(text.substr(at, open - at));
        at = close + kImagesClose.size();
    }
    if (at > 0) {
        withoutBlocks.append(text.substr(std::min(at, text.size())));
        rest = withoutBlocks;
    }
    // The markers are left out as the rest is copied once: removing them one by one would move the
    // text after each, which many markers make quadratic. The copy grows with what it keeps: a
    // prompt of markers is not given room for all of them.
    std::string cleaned;
    for (std::size_t from = 0; from < rest.size();) {
        const std::size_t marker = rest.find(kImageMarker, from);
        if (marker == std::string_view::npos) {
            cleaned.append(rest.substr(from));
            break;
        }
        cleaned.append(rest.substr(from, marker - from));
        from = marker + kImageMarker.size();
    }
    return text::trimmed(cleaned);
}

std::vector<MessageRecord> importedMessages(const Json& line, const std::string& conversationID,
                                            std::int64_t startingOrdinal, Date timestamp) {
    std::vector<MessageRecord> messages;
    Json read = line;
    appendMessages(read, conversationID, startingOrdinal, timestamp, messages);
    return messages;
}

void appendMessages(Json& line, const std::string& conversationID, std::int64_t startingOrdinal,
                    Date timestamp, std::vector<MessageRecord>& messages) {
    lineMessages(
        line, conversationID, startingOrdinal, timestamp, [](const MessageRecord&, const Json*) {},
        [&](MessageRecord message) { messages.push_back(std::move(message)); });
}

std::string transcriptDirectoryName(const std::string& projectPath) {
    const std::string normalized =
        ConversationProjectGrouping::normalizedProjectPath(projectPath).value_or(projectPath);
    std::string name;
    std::size_t start = 0;
    while (start <= normalized.size()) {
        std::size_t end = normalized.find('/', start);
        if (end == std::string::npos) end = normalized.size();
        if (end > start) {
            if (!name.empty()) name += '-';
            name.append(normalized, start, end - start);
        }
        start = end + 1;
    }
    return name;
}

std::optional<Transcript> projectTranscript(const fs::path& file, const std::string& installationID,
                                            const Maps& maps) {
    auto contents = AdapterSupport::loadTextFile(file);
    if (!contents) return std::nullopt;
    return projectTranscript(file, std::move(*contents), installationID, maps);
}

namespace {

std::optional<Transcript> readTranscript(const fs::path& file, std::string contents,
                                         const std::string& installationID, const Maps& maps,
                                         const PieceReading* reading, std::size_t* oversizedLines) {
    Transcript transcript;
    const std::string path = file.string();
    std::string name = paths::lastComponent(path);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    transcript.transcriptID = name;
    std::string projectFolder = path;
    for (int i = 0; i < 3; ++i) projectFolder = paths::deletingLastComponent(projectFolder);
    projectFolder = paths::lastComponent(projectFolder);

    const auto membership = maps.localProjectMembership.find(transcript.transcriptID);
    const std::optional<std::string> mappedProjectID =
        membership != maps.localProjectMembership.end() ? std::optional(membership->second) : std::nullopt;
    const Json* project = nullptr;
    if (mappedProjectID) {
        if (auto found = maps.localProjectsByID.find(*mappedProjectID); found != maps.localProjectsByID.end())
            project = &found->second;
    }
    const std::string sourceID = reading && reading->ownID
                                     ? transcript.transcriptID
                                     : mappedProjectID.value_or(transcript.transcriptID);
    const std::string stableID = AdapterSupport::stableConversationID(SourceKind::cursor, sourceID);

    const files::FileInfo info = files::status(file);
    Date createdAt = files::creationTime(file).value_or(kDistantPast);
    Date updatedAt = info.exists ? info.modificationTime : createdAt;
    const std::string blobID = stableID + ":cursor-transcript";
    // Counted only, or with its blob's stored form made already, the file need not be held while its
    // messages are made: it goes once its last line is parsed, and the blob comes without it.
    const bool releasable = reading && (reading->onlyCounted ||
                                        (reading->contentsAhead && reading->contentsAhead(blobID, contents)));
    TranscriptReader reader(stableID, updatedAt, reading, path);
    reader.start(contents, releasable ? &contents : nullptr);
    const auto read =
        JSONLineReader::forEachTextLine(contents, [&](std::string_view text) { return reader.read(text); });
    reader.finish();
    if (oversizedLines) *oversizedLines = read.oversizedLines;
    if (reader.count == 0) return std::nullopt;
    // Dated by its lines when they carry dates, so that a copy of the file dates it alike.
    if (reader.earliest) {
        createdAt = *reader.earliest;
        updatedAt = *reader.latest;
    }
    transcript.messages = std::move(reader.messages);
    AdapterSupport::shrinkToFit(transcript.messages);

    ConversationRecord& conversation = transcript.conversation;
    conversation.stableID = stableID;
    conversation.installationID = installationID;
    conversation.sourceKind = SourceKind::cursor;
    conversation.sourceConversationID = sourceID;
    conversation.title =
        AdapterSupport::titleFrom({project ? textMember(*project, "name") : std::nullopt, reader.title()},
                                  "Cursor Transcript", kTitleLimit);
    conversation.subtitle =
        project ? "Recovered from Cursor transcript" : "Recovered from Cursor local transcript";
    if (project)
        conversation.projectPath = CursorWorkspaceLocations::projectPath(*project, maps.workspaceMap);
    if (!conversation.projectPath) {
        if (auto found = maps.workspacePathsByTranscriptDirectory.find(projectFolder);
            found != maps.workspacePathsByTranscriptDirectory.end())
            conversation.projectPath = found->second;
    }
    conversation.sourceFilePath = path;
    conversation.createdAt = createdAt;
    conversation.updatedAt = updatedAt;
    conversation.isWritable = false;
    conversation.isBeta = true;
    conversation.isHidden = project ? isArchived(*project) : false;
    conversation.confidence = 0.98;
    conversation.messageCount = static_cast<std::int64_t>(reader.count);
    // Given in pieces, the preview is left to the library, which takes it from the last message:
    // the text of a long message is not held once more for it.
    if (!reading) conversation.lastMessagePreview = std::move(reader.lastText);
    conversation.rawMetadataJSON = AdapterSupport::jsonString(
        Json{{"transcriptConversationID", transcript.transcriptID},
             {"mappedProjectID", mappedProjectID ? Json(*mappedProjectID) : Json(nullptr)},
             {"transcriptProjectDirectory", projectFolder}});

    transcript.blob =
        RawSourceBlob{blobID, installationID, stableID, "cursor-jsonl", path, std::move(contents), updatedAt};
    return transcript;
}

}  // namespace

std::optional<Transcript> projectTranscript(const fs::path& file, std::string contents,
                                            const std::string& installationID, const Maps& maps,
                                            std::size_t* oversizedLines) {
    return readTranscript(file, std::move(contents), installationID, maps, nullptr, oversizedLines);
}

std::optional<Transcript> projectTranscript(const fs::path& file, std::string contents,
                                            const std::string& installationID, const Maps& maps,
                                            const PieceReading& reading, std::size_t* oversizedLines) {
    return readTranscript(file, std::move(contents), installationID, maps, &reading, oversizedLines);
}

void reassignStableID(ConversationRecord& conversation, std::vector<MessageRecord>& messages,
                      std::vector<RawSourceBlob>& blobs, const std::string& sourceID) {
    const std::string stableID = AdapterSupport::stableConversationID(SourceKind::cursor, sourceID);
    conversation.stableID = stableID;
    conversation.sourceConversationID = sourceID;
    for (MessageRecord& message : messages) {
        message.conversationID = stableID;
        message.stableID = messageIDText(stableID, message.ordinal);
    }
    for (RawSourceBlob& blob : blobs) {
        blob.id = stableID + ":cursor-transcript";
        blob.conversationID = stableID;
    }
}

}  // namespace tolva::CursorTranscript
