/*
 * Turns the transcript's display items, live output and diagnostics into a flat list of rows, each
 * a slice of one card. CardWriter stamps every row of a card with the card's key, identity, style,
 * role and indent, and gives the first row the card's header and outer gap. addMessage, addGroup
 * and addPanel each open one writer, add rows through addContent or addTextSegments, and close it
 * with finish, which marks the last row. buildTranscriptRows joins the item rows and the trailing
 * rows. textSegments and rawPayloadSegments cut long text into views of the original bytes without
 * copying it.
 */
#include "AppUI/Transcript/TranscriptRows.h"

#include <cstring>

#include "AppUI/Transcript/TranscriptMessageCollapse.h"
#include "AppUI/Transcript/TranscriptText.h"

namespace tolva {
namespace {

using Blocks = std::shared_ptr<const std::vector<TranscriptRichContentBlock>>;

// Spacing of the transcript, in points.
constexpr int kItemSpacing = 14;          // between display items and the blocks under them
constexpr int kGroupUnderMessageGap = 8;  // a message card and the group folded under it
constexpr int kGroupIndent = 16;          // a group under a message
constexpr int kBlockSpacing = 12;         // blocks of a rich text; parts of a group card
constexpr int kMessageToggleGap = 10;     // a message's text and its "Show more..." button
constexpr int kEntrySpacing = 8;          // the parts of an entry
constexpr int kDividerHeight = 1;
constexpr int kDiagnosticSpacing = 8;

// A missing block list becomes a null pointer, which addContent reads as "show the plain text". A
// present list is shared, so every image row of a text points into the same vector.
Blocks shared(std::optional<std::vector<TranscriptRichContentBlock>> blocks) {
    if (!blocks) return nullptr;
    return std::make_shared<const std::vector<TranscriptRichContentBlock>>(std::move(*blocks));
}

// Any role not listed gets an empty header, so its card shows no header.
std::string bubbleHeader(ConversationRole role) {
    switch (role) {
        case ConversationRole::assistant:
            return "Assistant";
        case ConversationRole::system:
            return "System Prompt";
        case ConversationRole::tool:
            return "Tool";
        default:
            return {};
    }
}

// Appends the rows of one card: the first carries the card's start, the last its end.
class CardWriter {
public:
    // `gapAbove` is the space before the whole card and is used only on its first row.
    CardWriter(std::vector<TranscriptRow>& rows, TranscriptRow card, int gapAbove)
        : rows_(rows), card_(std::move(card)), gapAbove_(gapAbove) {}

    void add(TranscriptRow row, int gap) {
        // Keys are the card's key plus the row's index within it, e.g. "m:abc/0", "m:abc/1". They
        // stay unique while card keys are unique, and stable while the card's content is
        // unchanged.
        row.key = card_.key + "/" + std::to_string(count_);
        row.cardID = card_.cardID;
        row.cardStyle = card_.cardStyle;
        row.bubbleRole = card_.bubbleRole;
        row.copyable = card_.copyable;
        row.indent = card_.indent;
        // On the first row the card's own gap replaces `gap`, so the gap passed with the first add
        // is ignored.
        row.cardStart = count_ == 0;
        if (row.cardStart) {
            row.header = card_.header;
            row.gapAbove = gapAbove_;
        } else {
            row.gapAbove = gap;
        }
        ++count_;
        rows_.push_back(std::move(row));
    }
    void finish() {
        // A card that got no rows marks nothing; `rows_.back()` would then belong to the previous
        // card.
        if (count_ > 0) rows_.back().cardEnd = true;
    }

private:
    std::vector<TranscriptRow>& rows_;
    TranscriptRow card_;
    int gapAbove_;
    int count_ = 0;
};

// The key prefix ("m:", "g:", "p:") keeps a message, a group and a panel with the same id from
// sharing row keys.
TranscriptRow card(std::string key, std::string cardID, TranscriptCardStyle style, ConversationRole role) {
    TranscriptRow row;
    row.key = std::move(key);
    row.cardID = std::move(cardID);
    row.cardStyle = style;
    row.bubbleRole = role;
    return row;
}

// Only the first segment gets `gap`. textSegments always returns at least one piece, so an empty
// text still adds one empty row.
void addTextSegments(CardWriter& writer, std::string_view text, int gap, TranscriptTextStyle style) {
    for (std::string_view segment : textSegments(text)) {
        TranscriptRow row;
        row.text = std::string(segment);
        row.textStyle = style;
        writer.add(std::move(row), gap);
        gap = 0;  // the segments of one text read as one
    }
}

// A text shown through the rich content rules: its blocks, then the toggle when it collapses.
struct ContentShown {
    std::string_view fullText;
    const TranscriptTextContent* content;
    bool expanded;
    std::string targetID;
    int firstGap;
    int toggleGap;
};

// Shows the full blocks when expanded or not collapsible, otherwise the preview's. Without blocks
// the plain text (or preview) becomes text rows. With blocks, each text block becomes text rows
// and each other block an image row that refers to the shared vector by index. The first shown
// block gets `firstGap`; later ones get kBlockSpacing.
void addContent(CardWriter& writer, const ContentShown& shown) {
    const TranscriptTextContent& content = *shown.content;
    const bool whole = shown.expanded || !content.collapsible;
    const Blocks& blocks = whole ? content.imageBlocks : content.previewImageBlocks;
    if (!blocks) {
        addTextSegments(writer, whole ? shown.fullText : std::string_view(content.preview), shown.firstGap,
                        TranscriptTextStyle::body);
    } else {
        int gap = shown.firstGap;
        for (std::size_t i = 0; i < blocks->size(); ++i) {
            if (const std::string* text = (*blocks)[i].textValue()) {
                // Skipping also leaves `gap` unchanged, so an empty leading block does not use up
                // `firstGap`. An empty block between two others adds no second spacing.
                if (text->empty()) continue;  // shows nothing
                addTextSegments(writer, *text, gap, TranscriptTextStyle::body);
            } else {
                TranscriptRow row;
                row.kind = TranscriptRowKind::image;
                row.blocks = blocks;
                row.blockIndex = i;
                writer.add(std::move(row), gap);
            }
            gap = kBlockSpacing;
        }
    }
    // The toggle is added whether expanded or not. Its targetID is the id the view adds to or
    // removes from expandedMessageIDs.
    if (content.collapsible) {
        TranscriptRow toggle;
        toggle.kind = TranscriptRowKind::expandToggle;
        toggle.expanded = shown.expanded;
        toggle.targetID = shown.targetID;
        writer.add(std::move(toggle), shown.toggleGap);
    }
}

// A null set means nothing is expanded or open.
bool holdsID(const std::set<std::string>* set, const std::string& id) { return set && set->contains(id); }

// A group card always has its header row. Only when its id is in expandedGroupIDs does it also
// get, for each entry, a header row with a divider followed by the entry's content.
void addGroup(std::vector<TranscriptRow>& rows, const TranscriptInternalActivityGroup& group,
              const TranscriptRowsInput& input, int gapAbove, int indent) {
    const std::string id = group.id();
    const bool open = holdsID(input.expandedGroupIDs, id);
    TranscriptRow style = card("g:" + id, id, TranscriptCardStyle::bubble, ConversationRole::tool);
    style.indent = indent;
    CardWriter writer(rows, std::move(style), gapAbove);

    TranscriptRow header;
    header.kind = TranscriptRowKind::groupHeader;
    header.text = "Internal activity";
    header.detail = group.itemCountLabel();
    header.summary = group.summaryLabel();
    header.expanded = open;
    header.targetID = id;
    writer.add(std::move(header), 0);
    if (open) {
        for (const auto& entry : group.entries) {
            TranscriptRow entryHeader;
            entryHeader.kind = TranscriptRowKind::entryHeader;
            entryHeader.text = std::string(label(entry.kind));
            entryHeader.targetID = entry.id();
            entryHeader.dividerAbove = true;
            // 12 + 1 + 12 = 25 points, so the 1-point divider sits in the middle of the gap with
            // 12 points on each side.
            writer.add(std::move(entryHeader), kBlockSpacing + kDividerHeight + kBlockSpacing);
            // Entries share expandedMessageIDs with messages. `input.content` must return a
            // content for every entry id.
            addContent(writer, {entry.displayText, &input.content(entry.id()),
                                holdsID(input.expandedMessageIDs, entry.id()), entry.id(), kEntrySpacing,
                                kEntrySpacing});
        }
    }
    writer.finish();
}

// Message text starts right under the card's header (first gap 0), and its toggle sits 10 points
// below the text.
void addMessage(std::vector<TranscriptRow>& rows, const MessageRecord& message,
                const TranscriptRowsInput& input, int gapAbove) {
    TranscriptRow style =
        card("m:" + message.stableID, message.stableID, TranscriptCardStyle::bubble, message.role);
    style.header = bubbleHeader(message.role);
    style.copyable = true;
    CardWriter writer(rows, std::move(style), gapAbove);
    addContent(writer,
               {message.text, &input.content(message.stableID),
                holdsID(input.expandedMessageIDs, message.stableID), message.stableID, 0, kMessageToggleGap});
    writer.finish();
}

// Panels never collapse. Each text segment follows the previous one with no gap, and an empty
// `header` leaves the panel headerless.
void addPanel(std::vector<TranscriptRow>& rows, const std::string& id, std::string header,
              std::string_view text, TranscriptTextStyle style, int gapAbove) {
    TranscriptRow panel = card("p:" + id, id, TranscriptCardStyle::panel, ConversationRole::tool);
    panel.header = std::move(header);
    CardWriter writer(rows, std::move(panel), gapAbove);
    for (std::string_view segment : textSegments(text)) {
        TranscriptRow row;
        row.text = std::string(segment);
        row.textStyle = style;
        writer.add(std::move(row), 0);
    }
    writer.finish();
}

// A row that is a card by itself, with no card style: both its start and its end.
TranscriptRow plainRow(TranscriptRowKind kind, std::string key, int gapAbove) {
    TranscriptRow row;
    row.kind = kind;
    row.key = std::move(key);
    row.gapAbove = gapAbove;
    row.cardStart = row.cardEnd = true;
    return row;
}

}  // namespace

// Image blocks are read from the text together with the message's raw JSON, and whether an image
// is present feeds the collapse decision. The preview and its own blocks are worked out only when
// the text collapses, and the blocks from the preview text alone.
TranscriptTextContent transcriptTextContent(std::string_view text, ConversationRole role,
                                            const TranscriptRichContent& richContent,
                                            std::string_view rawJSON) {
    TranscriptTextContent content;
    content.imageBlocks = shared(richContent.imageBlocks(text, rawJSON));
    const bool holdsImage = content.imageBlocks != nullptr;
    content.collapsible = TranscriptMessageCollapse::shouldCollapse(text, role, holdsImage);
    if (content.collapsible) {
        content.preview = TranscriptMessageCollapse::previewText(text, role, holdsImage);
        content.previewImageBlocks = shared(richContent.imageBlocks(content.preview));
    }
    return content;
}

// A null item list gives no rows. The first item gets no gap and each later one 14 points.
std::vector<TranscriptRow> buildItemRows(const TranscriptRowsInput& input) {
    std::vector<TranscriptRow> rows;
    if (!input.items) return rows;
    for (const auto& item : *input.items) {
        const int gap = rows.empty() ? 0 : kItemSpacing;
        if (const auto* visible = item.visibleMessage()) {
            addMessage(rows, *visible->message, input, gap);
            // The group folded under a message sits 8 points below it, indented 16.
            if (visible->internalActivityGroup)
                addGroup(rows, *visible->internalActivityGroup, input, kGroupUnderMessageGap, kGroupIndent);
        } else {
            // An item that is not a visible message is taken to hold a group; this dereferences it
            // unchecked.
            addGroup(rows, *item.internalActivityGroup(), input, gap, 0);
        }
    }
    return rows;
}

std::vector<TranscriptRow> buildTrailingRows(const TranscriptRowsInput& input, bool afterItems) {
    std::vector<TranscriptRow> rows;
    // Gives the spacing unless the row is the very first of the transcript. Example: with no items
    // and no messages, the notice gets 0 and the live output panel 14.
    const auto gap = [&](int spacing) { return afterItems || !rows.empty() ? spacing : 0; };
    if (!input.hasMessages) {
        TranscriptRow notice = plainRow(TranscriptRowKind::notice, "notice", gap(kItemSpacing));
        notice.text = "No transcript recovered yet.";
        notice.detail =
            "This source is present in the library, but its on-disk transcript format is still incomplete or "
            "low-confidence. Review any diagnostics below or open the source to inspect what was recovered.";
        rows.push_back(std::move(notice));
    }
    if (!input.liveOutput.empty()) {
        addPanel(rows, "live-output", "Live Output", input.liveOutput, TranscriptTextStyle::body,
                 gap(kItemSpacing));
    }
    if (input.diagnostics && !input.diagnostics->empty()) {
        TranscriptRow heading = plainRow(TranscriptRowKind::sectionHeading, "diagnostics", gap(kItemSpacing));
        heading.text = "Diagnostics";
        rows.push_back(std::move(heading));
        // The heading is always above these panels, so each panel takes a fixed 8 points.
        for (const auto& diagnostic : *input.diagnostics) {
            addPanel(rows, "d:" + diagnostic.id, {}, diagnostic.message, TranscriptTextStyle::caption,
                     kDiagnosticSpacing);
        }
    }
    return rows;
}

std::vector<TranscriptRow> buildTranscriptRows(const TranscriptRowsInput& input) {
    std::vector<TranscriptRow> rows = buildItemRows(input);
    // Passing whether item rows exist lets the first trailing row take its spacing.
    std::vector<TranscriptRow> trailing = buildTrailingRows(input, !rows.empty());
    std::move(trailing.begin(), trailing.end(), std::back_inserter(rows));
    return rows;
}

// Loops while the rest exceeds maxBytes. Example with maxBytes 4 and "ab\ncdefg": the window
// "ab\ncd" has a line feed at 2, giving "ab". The window "cdefg" has none, so it cuts at 4, giving
// "cdef". The rest "g" is the last piece.
std::vector<std::string_view> textSegments(std::string_view text, std::size_t maxBytes) {
    std::vector<std::string_view> segments;
    while (text.size() > maxBytes) {
        // One byte more than maxBytes, so a line feed right after a full-length piece still counts
        // as its end.
        const std::string_view window = text.substr(0, maxBytes + 1);
        const std::size_t lineFeed = window.rfind('\n');
        // A line feed at index 0 is not used; the piece is then cut at a code point boundary
        // instead.
        if (lineFeed != std::string_view::npos && lineFeed > 0) {
            const std::size_t end = text[lineFeed - 1] == '\r' ? lineFeed - 1 : lineFeed;
            segments.push_back(text.substr(0, end));
            text.remove_prefix(lineFeed + 1);
            continue;
        }
        std::size_t cut = transcript_text::codePointBoundaryAtOrBefore(text, maxBytes);
        // Without this the loop would cut nothing and never end.
        if (cut == 0) cut = maxBytes;  // not UTF-8 at all: any cut will do
        segments.push_back(text.substr(0, cut));
        text.remove_prefix(cut);
    }
    // The rest, possibly empty, is always added, so an empty text gives one empty piece.
    segments.push_back(text);
    return segments;
}

// Walks the lines as shown: each source line is folded every `columns` bytes at a code point
// boundary. After every `linesPerSegment` shown lines a piece is closed. Example with 120 columns
// and 64 lines per piece: one ASCII line of 20000 bytes gives two pieces of 7680 bytes and a last
// one of 4640.
std::vector<std::string_view> rawPayloadSegments(std::string_view payload, std::size_t columns,
                                                 std::size_t linesPerSegment) {
    std::vector<std::string_view> segments;
    std::size_t segmentStart = 0;
    std::size_t lines = 0;
    std::size_t at = 0;  // where the next line as shown begins
    while (true) {
        std::size_t lineEnd = payload.find('\n', at);
        if (lineEnd == std::string_view::npos) lineEnd = payload.size();
        std::size_t shownEnd = lineEnd;
        if (lineEnd - at > columns) {
            const std::size_t cut = transcript_text::codePointBoundaryAtOrBefore(payload.substr(at), columns);
            // A cut of 0 falls back to `columns`, so each shown line still advances.
            shownEnd = at + (cut == 0 ? columns : cut);
        }
        // The shown line that reaches the end is the last one; it goes into the final piece below.
        if (shownEnd == payload.size()) break;
        // After a line feed the next line starts past it; after a fold it starts right at the cut.
        const std::size_t next = shownEnd == lineEnd ? lineEnd + 1 : shownEnd;
        if (++lines == linesPerSegment) {
            // When the shown line ended at a line feed, `shownEnd` is that line feed, so the piece
            // leaves it out.
            segments.push_back(payload.substr(segmentStart, shownEnd - segmentStart));
            segmentStart = next;
            lines = 0;
        }
        at = next;
    }
    segments.push_back(payload.substr(segmentStart));
    return segments;
}

}  // namespace tolva
