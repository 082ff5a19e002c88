/*
 * The Qt list model behind the transcript pane. It follows the app model's conversation detail and
 * writer output, classifies each message, folds the messages into display items and flattens those
 * into rows. A new detail reclassifies messages through a cache keyed by stable id and guarded by
 * a fingerprint, then rebuilds the rows. Live output rebuilds only the trailing rows, and an
 * expansion toggle rebuilds rows without reclassifying anything. Rows are published by a full
 * reset when the conversation changes, otherwise by keyed replacement. Each message's text content
 * is built lazily on first request and kept in the same cache.
 */
#include "AppUI/Transcript/TranscriptModel.h"

#include <algorithm>

#include "AppUI/Theme/ByteCountFormat.h"
#include "AppUI/Theme/QtText.h"
#include "AppUI/Transcript/InlineImageDecoding.h"
#include "AppUI/Transcript/InlineImageProvider.h"

namespace tolva {
namespace {

// Mixes value into seed so that the same values in another order give, in general, a different
// seed.
void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Everything the classification and the content of a message depend on.
std::size_t fingerprintOf(const MessageRecord& message, SourceKind sourceKind) {
    const std::hash<std::string_view> hash;
    std::size_t seed = hash(message.text);
    for (const auto* json : {&message.rawJSON, &message.metadataJSON}) {
        // An absent JSON text still mixes in a fixed value, so both slots always take part and
        // keep their positions.
        combine(seed, *json ? hash(**json) : 0x5bd1e995);
    }
    // Role and source kind are mixed in because classification depends on the source kind and
    // content building takes the role. A change to either must miss the cache.
    combine(seed, static_cast<std::size_t>(message.role));
    combine(seed, static_cast<std::size_t>(sourceKind));
    return seed;
}

// Lets readDetail and setDetail skip any work when a notification carries an equal detail; two
// absent details count as the same.
bool sameDetail(const std::optional<ConversationDetail>& a, const std::optional<ConversationDetail>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->conversation == b->conversation && a->messages == b->messages &&
                  a->diagnostics == b->diagnostics);
}

const char* transcriptRowKindName(TranscriptRowKind kind) {
    switch (kind) {
        case TranscriptRowKind::text:
            return "text";
        case TranscriptRowKind::image:
            return "image";
        case TranscriptRowKind::expandToggle:
            return "expandToggle";
        case TranscriptRowKind::groupHeader:
            return "groupHeader";
        case TranscriptRowKind::entryHeader:
            return "entryHeader";
        case TranscriptRowKind::notice:
            return "notice";
        case TranscriptRowKind::sectionHeading:
            return "sectionHeading";
    }
    return "";
}

const char* cardStyleName(TranscriptCardStyle style) {
    switch (style) {
        case TranscriptCardStyle::bubble:
            return "bubble";
        case TranscriptCardStyle::panel:
            return "panel";
        default:
            return "none";
    }
}

QString copyLabel(ConversationRole role) {
    if (role == ConversationRole::system) return QStringLiteral("Copy system message");
    // Other roles name themselves by their raw value; a role whose raw value is "user" would give
    // "Copy user message".
    return QStringLiteral("Copy ") + qtText(rawValue(role)) + QStringLiteral(" message");
}

// An image row's picture facts; empty values on other rows.
QVariant imageValue(const TranscriptInlineImage* image, int role) {
    // Non-image rows answer width and height with 0.0 and every text role with an empty string, so
    // bindings get a value of the expected type.
    if (!image) {
        const bool number =
            role == TranscriptModel::ImageWidthRole || role == TranscriptModel::ImageHeightRole;
        return number ? QVariant(0.0) : QVariant(QString());
    }
    switch (role) {
        case TranscriptModel::ImageSourceRole:
            return QStringLiteral("image://%1/%2")
                .arg(QLatin1String(InlineImageProvider::kName),
                     InlineImageRegistry::shared().add(image->data));
        case TranscriptModel::ImageFormatRole:
            return qtText(image->formatLabel());
        case TranscriptModel::ImageByteCountRole:
            return qtText(formatByteCount(image->byteCount()));
        case TranscriptModel::ImageDimensionsRole:
            return qtText(image->dimensionsLabel());
        case TranscriptModel::ImageWidthRole:
            return image->pixelSize ? image->pixelSize->width : 0.0;
        case TranscriptModel::ImageHeightRole:
            return image->pixelSize ? image->pixelSize->height : 0.0;
        default:
            return {};
    }
}

}  // namespace

// Default construction measures images with InlineImageDecoding::measure and has no copier, so
// copying falls to the app model's library.
TranscriptModel::TranscriptModel(QObject* parent)
    : TranscriptModel(InlineImageDecoding::measure, nullptr, parent) {}

TranscriptModel::TranscriptModel(ImageMeasurer measurer, Copier copier, QObject* parent)
    : KeyedListModel(parent), richContent_(std::move(measurer)), copier_(std::move(copier)) {}

TranscriptModel::~TranscriptModel() = default;

int TranscriptModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// These are the property names QML delegates bind to; each role listed here is answered in data().
QHash<int, QByteArray> TranscriptModel::roleNames() const {
    return {
        {KindRole, "kind"},
        {KeyRole, "key"},
        {CardIDRole, "cardID"},
        {CardStyleRole, "cardStyle"},
        {BubbleRoleRole, "bubbleRole"},
        {CardStartRole, "cardStart"},
        {CardEndRole, "cardEnd"},
        {CopyableRole, "copyable"},
        {CopyLabelRole, "copyLabel"},
        {HeaderRole, "header"},
        {IndentRole, "indent"},
        {GapAboveRole, "gapAbove"},
        {DividerAboveRole, "dividerAbove"},
        {TextStyleRole, "textStyle"},
        {TextRole, "text"},
        {DetailRole, "detail"},
        {SummaryRole, "summary"},
        {TargetIDRole, "targetID"},
        {ExpandedRole, "expanded"},
        {ImageSourceRole, "imageSource"},
        {ImageFormatRole, "imageFormat"},
        {ImageByteCountRole, "imageByteCount"},
        {ImageDimensionsRole, "imageDimensions"},
        {ImageWidthRole, "imageWidth"},
        {ImageHeightRole, "imageHeight"},
    };
}

QVariant TranscriptModel::data(const QModelIndex& index, int role) const {
    // An index outside rows_ yields an empty QVariant instead of reading out of range.
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size())
        return {};
    const TranscriptRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case KindRole:
            return QString::fromLatin1(transcriptRowKindName(row.kind));
        case KeyRole:
            return qtText(row.key);
        case CardIDRole:
            return qtText(row.cardID);
        case CardStyleRole:
            return QString::fromLatin1(cardStyleName(row.cardStyle));
        case BubbleRoleRole:
            return qtText(rawValue(row.bubbleRole));
        case CardStartRole:
            return row.cardStart;
        case CardEndRole:
            return row.cardEnd;
        case CopyableRole:
            return row.copyable;
        case CopyLabelRole:
            // The copy label is derived from the bubble role when read, not stored in the row.
            return copyLabel(row.bubbleRole);
        case HeaderRole:
            return qtText(row.header);
        case IndentRole:
            return row.indent;
        case GapAboveRole:
            return row.gapAbove;
        case DividerAboveRole:
            return row.dividerAbove;
        case TextStyleRole:
            return row.textStyle == TranscriptTextStyle::caption ? QStringLiteral("caption")
                                                                 : QStringLiteral("body");
        case TextRole:
            return qtText(row.text);
        case DetailRole:
            return qtText(row.detail);
        case SummaryRole:
            return qtText(row.summary);
        case TargetIDRole:
            return qtText(row.targetID);
        case ExpandedRole:
            return row.expanded;
        case ImageSourceRole:
        case ImageFormatRole:
        case ImageByteCountRole:
        case ImageDimensionsRole:
        case ImageWidthRole:
        case ImageHeightRole:
            // All image roles share one lookup; row.image() is null on non-image rows, which
            // imageValue turns into neutral values.
            return imageValue(row.image(), role);
        default:
            return {};
    }
}

void TranscriptModel::setAppModel(AppModel* model) {
    // Setting the same model again does nothing: no reconnection and no change signal.
    if (appModel_ == model) return;
    appModel_ = model;
    followAppModel();
    emit appModelChanged();
}

// The one place that knows where the model keeps what the transcript shows.
void TranscriptModel::followAppModel() {
    // Connections to the previous app model are dropped first, so its signals no longer reach this
    // model.
    for (const auto& connection : appModelConnections_) disconnect(connection);
    appModelConnections_.clear();
    if (!appModel_) {
        // With no app model the transcript empties: no detail and no live output.
        setDetail(std::nullopt);
        setLiveOutput({});
        return;
    }
    const auto readDetail = [this] {
        if (!sameDetail(detail_, appModel_->library().conversationDetail()))
            setDetail(appModel_->library().conversationDetail());
    };
    const auto readOutput = [this] { setLiveOutput(appModel_->status().writerOutput()); };
    appModelConnections_.push_back(
        connect(&appModel_->library(), &LibraryFeature::conversationDetailChanged, this, readDetail));
    appModelConnections_.push_back(
        connect(&appModel_->status(), &WindowStatus::writerStateChanged, this, readOutput));
    // Both readers run once now, so the model reflects the new app model immediately instead of
    // waiting for its next signals.
    readDetail();
    readOutput();
}

void TranscriptModel::setDetail(std::optional<ConversationDetail> detail) {
    if (sameDetail(detail_, detail)) return;
    // Only a switch to another conversation, or to or from none, resets the whole model. An update
    // to the same conversation is published by keyed replacement, so unchanged rows stay in place.
    const bool sameConversation =
        detail_ && detail && detail_->conversation.stableID == detail->conversation.stableID;
    detail_ = std::move(detail);
    // Items must be rebuilt before rows: rows are built from items_, and content lookups rely on
    // the cache filled there.
    rebuildItems();
    rebuildRows(/*reset=*/!sameConversation, /*itemsChanged=*/true);
    emit detailChanged();
}

void TranscriptModel::setLiveOutput(std::string text) {
    if (text == liveOutput_) return;
    liveOutput_ = std::move(text);
    // Live output touches only the trailing rows, so the item rows are reused as they are.
    rebuildRows(/*reset=*/false, /*itemsChanged=*/false);
}

QString TranscriptModel::conversationID() const {
    return detail_ ? qtText(detail_->conversation.stableID) : QString();
}

QString TranscriptModel::conversationSourceKind() const {
    return detail_ ? qtText(rawValue(detail_->conversation.sourceKind)) : QString();
}

void TranscriptModel::rebuildItems() {
    // Items and cache are rebuilt from detail_; with no detail the cache is emptied as well.
    items_.clear();
    if (!detail_) {
        cache_.clear();
        return;
    }
    const SourceKind sourceKind = detail_->conversation.sourceKind;
    // The new cache receives only ids present in this detail, so messages that disappeared lose
    // their entries.
    std::unordered_map<std::string, CachedMessage> kept;
    kept.reserve(detail_->messages.size());
    std::vector<MessageSemantics> semantics;
    semantics.reserve(detail_->messages.size());
    for (const MessageRecord& message : detail_->messages) {
        const std::size_t fingerprint = fingerprintOf(message, sourceKind);
        // try_emplace reports whether this id was already met earlier in the same detail.
        auto [slot, added] = kept.try_emplace(message.stableID);
        if (added) {
            auto previous = cache_.find(message.stableID);
            // A cached entry is reused only when its fingerprint matches. A message whose text
            // grew between builds gets a new fingerprint, so it is reclassified and its lazily
            // built content starts empty again.
            if (previous != cache_.end() && previous->second.fingerprint == fingerprint) {
                slot->second = std::move(previous->second);
            } else {
                slot->second.fingerprint = fingerprint;
                slot->second.semantics = TranscriptDisplayBuilder::semantics(message, sourceKind);
            }
            // The pointer is refreshed on every build because the records now live in the new
            // detail_.
            slot->second.message = &message;
            semantics.push_back(slot->second.semantics);
        } else {
            // A repeated id (which the library does not store) is classified on its own.
            semantics.push_back(TranscriptDisplayBuilder::semantics(message, sourceKind));
        }
    }
    cache_ = std::move(kept);
    items_ = TranscriptDisplayBuilder::buildItems(detail_->messages, semantics);
}

TranscriptRowsInput TranscriptModel::rowsInput() {
    TranscriptRowsInput input;
    input.items = &items_;
    // Content is fetched through this callback on demand, so only messages whose rows ask for it
    // are parsed for rich content.
    input.content = [this](const std::string& id) -> const TranscriptTextContent& { return contentOf(id); };
    input.expandedMessageIDs = &expandedMessageIDs_;
    input.expandedGroupIDs = &expandedGroupIDs_;
    input.hasMessages = detail_ && !detail_->messages.empty();
    input.liveOutput = liveOutput_;
    input.diagnostics = detail_ ? &detail_->diagnostics : nullptr;
    return input;
}

const TranscriptTextContent& TranscriptModel::contentOf(const std::string& id) {
    // at() requires the id to be cached; item ids come from rebuildItems, which cached the first
    // occurrence of every id.
    CachedMessage& entry = cache_.at(id);
    if (!entry.content) {
        const MessageRecord& message = *entry.message;
        const std::string_view rawJSON = message.rawJSON ? std::string_view(*message.rawJSON) : "";
        // Internal entries show their display text rather than the raw message text, so their
        // content is built from that text.
        if (entry.semantics.internalKind) {
            const std::string text =
                TranscriptDisplayBuilder::displayText(message, *entry.semantics.internalKind);
            entry.content = transcriptTextContent(text, message.role, richContent_, rawJSON);
        } else {
            entry.content = transcriptTextContent(message.text, message.role, richContent_, rawJSON);
        }
    }
    return *entry.content;
}

void TranscriptModel::rebuildRows(bool reset, bool itemsChanged) {
    if (!detail_) {
        // Without a conversation the pane shows its placeholder, not a transcript.
        itemRows_.clear();
        return publish({}, reset);
    }
    const TranscriptRowsInput input = rowsInput();
    // Item rows are rebuilt only when items or expansion changed; the trailing rows are always
    // rebuilt and are told whether any item rows precede them.
    if (itemsChanged) itemRows_ = buildItemRows(input);
    std::vector<TranscriptRow> rows = itemRows_;
    std::vector<TranscriptRow> trailing = buildTrailingRows(input, !itemRows_.empty());
    std::move(trailing.begin(), trailing.end(), std::back_inserter(rows));
    publish(std::move(rows), reset);
}

// Rows are the same row while their kind and key are: a group's header stays when the group opens
// (its entries are inserted under it) and is only redrawn.
void TranscriptModel::publish(std::vector<TranscriptRow> rows, bool reset) {
    // A reset replaces every row at once and is used when the conversation changed.
    if (reset) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    // Otherwise rows are matched by kind plus key, so unchanged rows keep their place and only the
    // differences are signalled.
    replaceRows(rows_, std::move(rows),
                [](const TranscriptRow& row) {
                    return ListKey{static_cast<std::uint8_t>(row.kind), row.key};
                },
                {});
}

void TranscriptModel::toggleMessageExpansion(const QString& id) {
    const std::string key = id.toStdString();
    // erase returns 0 when the id was not expanded, and the id is then inserted, so each call
    // flips the state.
    if (!expandedMessageIDs_.erase(key)) expandedMessageIDs_.insert(key);
    // Expansion changes which rows the items produce, so the item rows are rebuilt, but items and
    // semantics are kept.
    rebuildRows(/*reset=*/false, /*itemsChanged=*/true);
}

void TranscriptModel::toggleGroupExpansion(const QString& id) {
    const std::string key = id.toStdString();
    if (!expandedGroupIDs_.erase(key)) expandedGroupIDs_.insert(key);
    rebuildRows(/*reset=*/false, /*itemsChanged=*/true);
}

bool TranscriptModel::isMessageExpanded(const QString& id) const {
    return expandedMessageIDs_.contains(id.toStdString());
}

bool TranscriptModel::isGroupExpanded(const QString& id) const {
    return expandedGroupIDs_.contains(id.toStdString());
}

// An unknown id, for example one from a conversation since replaced, gives null.
const TranscriptModel::CachedMessage* TranscriptModel::cached(const QString& id) const {
    const auto found = cache_.find(id.toStdString());
    return found == cache_.end() ? nullptr : &found->second;
}

bool TranscriptModel::copyMessage(const QString& messageID) {
    const CachedMessage* entry = cached(messageID);
    // An empty message text has nothing to copy, so false is returned without calling the copier.
    if (!entry || entry->message->text.empty()) return false;
    return copy(entry->message->text);
}

bool TranscriptModel::copyEntry(const QString& entryID) {
    const CachedMessage* entry = cached(entryID);
    // Only internal entries copy this way; a visible message's id yields false.
    if (!entry || !entry->semantics.internalKind) return false;
    const std::string text =
        TranscriptDisplayBuilder::displayText(*entry->message, *entry->semantics.internalKind);
    return !text.empty() && copy(text);
}

bool TranscriptModel::copy(const std::string& text) {
    // An injected copier takes precedence; otherwise the app model's library copies, and without
    // an app model nothing is copied.
    if (copier_) return copier_(text);
    return appModel_ && appModel_->library().copyText(text);
}

QStringList TranscriptModel::rawPayloadSegments(int row) const {
    QStringList segments;
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return segments;
    // Only image rows carry raw payload segments; every other row gives an empty list.
    if (const TranscriptInlineImage* image = rows_[static_cast<std::size_t>(row)].image()) {
        for (std::string_view segment : tolva::rawPayloadSegments(image->rawPayload))
            segments << qtText(segment);
    }
    return segments;
}

bool TranscriptModel::isRawPayloadOpen(const QString& rowKey) const {
    return openRawPayloadKeys_.contains(rowKey.toStdString());
}

// The open set is keyed by row key and is only recorded here; no rows are rebuilt.
void TranscriptModel::setRawPayloadOpen(const QString& rowKey, bool open) {
    if (open) {
        openRawPayloadKeys_.insert(rowKey.toStdString());
    } else {
        openRawPayloadKeys_.erase(rowKey.toStdString());
    }
}

QString TranscriptModel::cardIDAt(int row) const {
    // An out-of-range row gives an empty id.
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return {};
    return qtText(rows_[static_cast<std::size_t>(row)].cardID);
}

}  // namespace tolva
