#pragma once
// The transcript as the list view shows it: one row per slice of a card, so that the view builds
// only what is on screen however long a conversation, a message or a group is. A card (a message
// bubble, an internal-activity group, the live output panel, a diagnostic) spans one or more
// consecutive rows: its first row carries its header and top edge, its last row its bottom edge;
// a long text is cut into segments at line breaks, each a row of its own. Plain C++.
#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/Kinds.h"
#include "AppCore/Records.h"
#include "AppUI/Transcript/TranscriptDisplay.h"
#include "AppUI/Transcript/TranscriptRichContent.h"

namespace tolva {

// What one text (a visible message's, or an internal entry's display text) shows.
struct TranscriptTextContent {
    // The text's blocks when they hold a picture; none for a text that is one text block.
    std::shared_ptr<const std::vector<TranscriptRichContentBlock>> imageBlocks;
    bool collapsible = false;
    // Shown while collapsed, with its own blocks when the preview itself holds a picture.
    std::string preview;
    std::shared_ptr<const std::vector<TranscriptRichContentBlock>> previewImageBlocks;
};

// Works out the content of a text: its blocks, whether it collapses, its preview. `rawJSON`: the
// message's, which holds the pictures its text names by their placeholder.
TranscriptTextContent transcriptTextContent(std::string_view text, ConversationRole role,
                                            const TranscriptRichContent& richContent,
                                            std::string_view rawJSON = {});

enum class TranscriptRowKind {
    text,            // a segment of a text block
    image,           // an inline image card
    expandToggle,    // "Show more..." / "Show less"
    groupHeader,     // an internal-activity group's header button
    entryHeader,     // an entry's kind label and copy button
    notice,          // "No transcript recovered yet."
    sectionHeading,  // "Diagnostics"
};

enum class TranscriptCardStyle {
    none,    // not on a card
    bubble,  // a message or group bubble: the role's colour, room for the copy button
    panel,   // the live output and diagnostics panels
};

enum class TranscriptTextStyle { body, caption };

struct TranscriptRow {
    TranscriptRowKind kind = TranscriptRowKind::text;
    std::string key;  // unique in the list, stable while the row stays the same

    // The card the row belongs to.
    std::string cardID;  // message id, group id, "live-output" or the diagnostic's id
    TranscriptCardStyle cardStyle = TranscriptCardStyle::none;
    ConversationRole bubbleRole = ConversationRole::tool;
    bool cardStart = false;     // the card's first row: its header and top edge
    bool cardEnd = false;       // the card's last row: its bottom edge
    bool copyable = false;      // a message card: its first row has the copy button
    std::string header;         // above the card, on its first row; may be empty
    int indent = 0;             // points from the leading edge (a group under a message: 16)
    int gapAbove = 0;           // points above the row: inside the card unless it is the card's start
    bool dividerAbove = false;  // a divider in the middle of that gap

    // What the row shows.
    TranscriptTextStyle textStyle = TranscriptTextStyle::body;
    std::string text;       // a text segment; the heading; the notice's title
    std::string detail;     // a group's item count; the notice's explanation
    std::string summary;    // a group's summary
    std::string targetID;   // the message, entry or group a toggle, header or copy acts on
    bool expanded = false;  // a toggle's message or entry is expanded; a group is open
    // An image row's picture: the block at `blockIndex` of `blocks`.
    std::shared_ptr<const std::vector<TranscriptRichContentBlock>> blocks;
    std::size_t blockIndex = 0;

    const TranscriptInlineImage* image() const {
        return blocks && blockIndex < blocks->size() ? (*blocks)[blockIndex].imageValue() : nullptr;
    }
    bool operator==(const TranscriptRow&) const = default;
};

struct TranscriptRowsInput {
    const std::vector<TranscriptDisplayItem>* items = nullptr;
    // The content of a visible message's text or an entry's display text, by message id.
    std::function<const TranscriptTextContent&(const std::string& id)> content;
    const std::set<std::string>* expandedMessageIDs = nullptr;  // messages and entries
    const std::set<std::string>* expandedGroupIDs = nullptr;
    bool hasMessages = false;
    std::string_view liveOutput;
    const std::vector<DiagnosticRecord>* diagnostics = nullptr;
};

// Every row of the transcript, top to bottom: the items, then the notice (only without any
// message), the live output (when not empty) and the diagnostics.
std::vector<TranscriptRow> buildTranscriptRows(const TranscriptRowsInput& input);

// The two parts of `buildTranscriptRows`, for callers that rebuild only one: the rows of every
// display item, and the rows after them (`afterItems`: there are item rows above).
std::vector<TranscriptRow> buildItemRows(const TranscriptRowsInput& input);
std::vector<TranscriptRow> buildTrailingRows(const TranscriptRowsInput& input, bool afterItems);

// A long text cut into pieces of at most `maxBytes`, each ending at a line break where the piece
// holds one (the break itself, and a CR before it, belong to no piece), else at a code point
// boundary. Read one under the other, the pieces show the text.
std::vector<std::string_view> textSegments(std::string_view text, std::size_t maxBytes = 4096);

// A raw payload (base64, possibly megabytes on one line) for a lazily built list, as pieces of the
// payload itself, each holding `linesPerSegment` lines as shown: lines longer than `columns` bytes
// shown folded every `columns` bytes (at a code point boundary). Nothing is added: the view folds
// them, so that what is copied from a piece is the payload's own text. A piece that ends at a line
// break leaves that line feed out.
std::vector<std::string_view> rawPayloadSegments(std::string_view payload, std::size_t columns = 120,
                                                 std::size_t linesPerSegment = 64);

}  // namespace tolva
