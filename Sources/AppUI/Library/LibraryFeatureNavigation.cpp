// What the window shows and where it points: the list's filter, the selection and its detail, and
// the standalone draft.
#include <QPointer>
#include <cmath>

#include "AppCore/AppIdentity.h"
#include "AppUI/Library/LibraryFeature.h"

namespace tolva {
// The QString overload only converts to std::string and delegates, so both overloads store, signal
// and reload the same way.
void LibraryFeature::setSearchText(const QString& text) { setSearchText(text.toStdString()); }

// There is no check for an unchanged value: setting the same text again still emits
// searchTextChanged and reloads the list.
void LibraryFeature::setSearchText(std::string text) {
    searchText_ = std::move(text);
    emit searchTextChanged();
    reloadFromDatabase();
}

void LibraryFeature::setSelectedKinds(std::set<SourceKind> kinds) {
    // An empty set stands for every kind, so the filter can never be left with nothing selected;
    // passing {} stores allSourceKinds().
    selectedKinds_ = kinds.empty() ? allSourceKinds() : std::move(kinds);
    emit selectedKindsChanged();
    reloadFromDatabase();
}

void LibraryFeature::setSelectedKinds(const QStringList& kinds) {
    std::set<SourceKind> chosen;
    for (const QString& name : kinds) {
        // Names that enumFromRaw does not recognise are dropped. If every name is unknown, the set
        // stays empty and the other overload turns it into all kinds.
        if (auto kind = enumFromRaw<SourceKind>(name.toStdString())) chosen.insert(*kind);
    }
    setSelectedKinds(std::move(chosen));
}

void LibraryFeature::selectConversation(const QString& id) {
    // An empty id means no selection, so "" clears the selection rather than looking up a
    // conversation whose id is empty.
    selectConversation(id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString()));
}

void LibraryFeature::selectConversation(std::optional<std::string> id) {
    // Only a real selection discards the standalone draft and switches the host to the
    // conversation list. Selecting nothing leaves both the draft and the view as they are.
    if (id) {
        if (standaloneConversationDraft_) {
            standaloneConversationDraft_.reset();
            emit standaloneConversationDraftChanged();
        }
        host_.showConversations();
    }
    setSelectedConversationID(std::move(id));
    if (selectedConversationID_) emit conversationChosen();
    // This runs in both cases; with no id it clears the detail.
    loadSelectedConversation();
}

void LibraryFeature::loadSelectedConversation() { loadSelectedConversation({}); }

void LibraryFeature::loadSelectedConversation(std::function<void()> done) {
    // With no database or no selection, the detail is cleared and done runs at once, before this
    // call returns.
    if (!services_.database || !selectedConversationID_) {
        setConversationDetail(std::nullopt);
        if (done) done();
        return;
    }
    // A failed read records the writer error and skips selectionLoaded; done runs whatever the
    // outcome.
    readDetail(*selectedConversationID_, [this, done = std::move(done)](DetailRead read) {
        if (read.outcome == DetailRead::failed) setWriterError(read.error);
        if (read.outcome == DetailRead::loaded || read.outcome == DetailRead::unchanged) {
            host_.selectionLoaded();
        }
        if (done) done();
    });
}

std::optional<ConversationRecord> LibraryFeature::activeConversationForCurrentView() const {
    // A loaded detail counts as active only while the host shows conversations; in any other view
    // the result is nullopt.
    if (!host_.conversationsShown() || !conversationDetail_) return std::nullopt;
    return conversationDetail_->conversation;
}

bool LibraryFeature::isConversationSelectedForCurrentView(const ConversationRecord& conversation) const {
    // With no selection, the optional compares unequal to any id, so the result is false.
    return host_.conversationsShown() && selectedConversationID_ == conversation.stableID;
}

void LibraryFeature::setStandaloneConversationDraft(StandaloneConversationDraft draft) {
    standaloneConversationDraft_ = std::move(draft);
    emit standaloneConversationDraftChanged();
}

void LibraryFeature::dropStandaloneConversationDraft() {
    // Unlike cancelling, dropping only clears the draft: the composer and the selection are left
    // untouched.
    standaloneConversationDraft_.reset();
    emit standaloneConversationDraftChanged();
}

void LibraryFeature::cancelStandaloneConversationDraft() {
    // The previous id is read before reset(), because reset() destroys the draft that holds it.
    std::optional<std::string> previous =
        standaloneConversationDraft_ ? standaloneConversationDraft_->previousConversationID : std::nullopt;
    standaloneConversationDraft_.reset();
    emit standaloneConversationDraftChanged();
    host_.clearComposer();
    // Fallbacks, in order: the conversation selected before the draft, else no selection when the
    // list is empty, else the first conversation in the current list.
    if (previous) return selectConversation(std::move(previous));
    if (conversations_->empty()) return clearSelection();
    selectConversation(conversations_->front().stableID);
}

// Unlike selectConversation, this keeps the draft and the view and never calls selectionLoaded.
// done gets the read's error text on failure and nullopt otherwise. It is called without a check,
// so it must hold a function.
void LibraryFeature::selectDirectly(std::string id, std::function<void(std::optional<std::string>)> done) {
    setSelectedConversationID(id);
    emit conversationChosen();
    readDetail(std::move(id), [done = std::move(done)](DetailRead read) {
        done(read.outcome == DetailRead::failed ? std::optional<std::string>(read.error) : std::nullopt);
    });
}

void LibraryFeature::clearSelection() {
    // Clears both the id and the loaded detail, and emits no conversationChosen.
    setSelectedConversationID(std::nullopt);
    setConversationDetail(std::nullopt);
}

}  // namespace tolva
