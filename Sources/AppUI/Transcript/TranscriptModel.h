#pragma once
// The transcript of the selected conversation as a list model: one row per slice of a card (see
// TranscriptRows), so the list view builds only what is on screen. The display items are built
// once per change of the conversation, not per draw; each message's classification and content
// (its blocks, whether it collapses, its preview) are kept while the message stays the same, so a
// live update re-reads only the messages that changed. A change within the same conversation
// (a live update, a group opened or closed, a message expanded) changes only the rows that differ:
// rows that stay keep their delegate and are redrawn in place when their content changed, rows
// that appear are inserted and rows that go are removed; another conversation resets the list.
//
// It also holds the transcript's view state that must outlive a change of selection: which long
// messages and entries are expanded and which groups are open (never cleared).
//
// GUI thread only.
#include <QtQml/qqmlregistration.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "AppCore/ImportValues.h"
#include "AppUI/AppModel.h"
#include "AppUI/ListModels/KeyedListModel.h"
#include "AppUI/Transcript/TranscriptDisplay.h"
#include "AppUI/Transcript/TranscriptRichContent.h"
#include "AppUI/Transcript/TranscriptRows.h"

namespace tolva {

class TranscriptModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    // The model the transcript follows: its selected conversation's detail and its hand-off output.
    Q_PROPERTY(tolva::AppModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(bool hasDetail READ hasDetail NOTIFY detailChanged)
    Q_PROPERTY(QString conversationID READ conversationID NOTIFY detailChanged)
    Q_PROPERTY(bool conversationWritable READ conversationWritable NOTIFY detailChanged)
    Q_PROPERTY(QString conversationSourceKind READ conversationSourceKind NOTIFY detailChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,  // "text", "image", "expandToggle", "groupHeader", "entryHeader", …
        KeyRole,
        CardIDRole,
        CardStyleRole,   // "none", "bubble", "panel"
        BubbleRoleRole,  // the message role whose bubble colour the card takes
        CardStartRole,
        CardEndRole,
        CopyableRole,
        CopyLabelRole,  // the copy button's accessibility label
        HeaderRole,
        IndentRole,
        GapAboveRole,
        DividerAboveRole,
        TextStyleRole,  // "body", "caption"
        TextRole,
        DetailRole,
        SummaryRole,
        TargetIDRole,
        ExpandedRole,
        ImageSourceRole,  // "image://inline/<key>"
        ImageFormatRole,
        ImageByteCountRole,   // formatted
        ImageDimensionsRole,  // "1280×720"
        ImageWidthRole,       // pixels, from the header
        ImageHeightRole,
    };
    Q_ENUM(Role)

    // Copies a text for the user and answers whether anything was copied.
    using Copier = std::function<bool(const std::string& text)>;

    // Measures pictures with InlineImageDecoding and copies through the followed application model
    // (its clipboard) unless given a copier.
    explicit TranscriptModel(QObject* parent = nullptr);
    TranscriptModel(ImageMeasurer measurer, Copier copier, QObject* parent = nullptr);
    ~TranscriptModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // --- What the transcript shows ---

    AppModel* appModel() const { return appModel_; }
    void setAppModel(AppModel* model);
    // The conversation (none: no transcript); nothing happens when it equals the current one.
    void setDetail(std::optional<ConversationDetail> detail);
    // The hand-off's output, shown under the transcript while not empty.
    void setLiveOutput(std::string text);

    bool hasDetail() const { return detail_.has_value(); }
    QString conversationID() const;
    bool conversationWritable() const { return detail_ && detail_->conversation.isWritable; }
    QString conversationSourceKind() const;

    const std::vector<TranscriptDisplayItem>& items() const { return items_; }
    const std::vector<TranscriptRow>& rows() const { return rows_; }

    // --- The user's actions ---

    Q_INVOKABLE void toggleMessageExpansion(const QString& id);
    Q_INVOKABLE void toggleGroupExpansion(const QString& id);
    Q_INVOKABLE bool isMessageExpanded(const QString& id) const;
    Q_INVOKABLE bool isGroupExpanded(const QString& id) const;
    // Copies the visible message's whole text (also while it shows its preview); false when the
    // text is empty or the message unknown.
    Q_INVOKABLE bool copyMessage(const QString& messageID);
    // Copies an entry's whole display text.
    Q_INVOKABLE bool copyEntry(const QString& entryID);
    // The raw payload of the picture on the row, in segments for a lazily built list.
    Q_INVOKABLE QStringList rawPayloadSegments(int row) const;
    // Whether an image row shows its raw payload: view state kept by the row's key, so it outlives
    // the row's delegate.
    Q_INVOKABLE bool isRawPayloadOpen(const QString& rowKey) const;
    Q_INVOKABLE void setRawPayloadOpen(const QString& rowKey, bool open);
    // The card the row belongs to (the transcript shows a card's copy button while the pointer is
    // over any of its rows); empty outside the rows.
    Q_INVOKABLE QString cardIDAt(int row) const;

signals:
    void appModelChanged();
    void detailChanged();

private:
    struct CachedMessage {
        std::size_t fingerprint = 0;
        const MessageRecord* message = nullptr;  // in detail_
        MessageSemantics semantics;
        std::optional<TranscriptTextContent> content;  // worked out when first shown
    };

    void followAppModel();
    void rebuildItems();
    void rebuildRows(bool reset, bool itemsChanged);
    void publish(std::vector<TranscriptRow> rows, bool reset);
    TranscriptRowsInput rowsInput();
    const TranscriptTextContent& contentOf(const std::string& id);
    bool copy(const std::string& text);
    const CachedMessage* cached(const QString& id) const;

    TranscriptRichContent richContent_;
    Copier copier_;
    QPointer<AppModel> appModel_;
    std::vector<QMetaObject::Connection> appModelConnections_;

    std::optional<ConversationDetail> detail_;
    std::string liveOutput_;
    std::vector<TranscriptDisplayItem> items_;
    std::unordered_map<std::string, CachedMessage> cache_;  // by message id
    std::vector<TranscriptRow> itemRows_;
    std::vector<TranscriptRow> rows_;
    std::set<std::string> expandedMessageIDs_;
    std::set<std::string> expandedGroupIDs_;
    std::set<std::string> openRawPayloadKeys_;
};

}  // namespace tolva
