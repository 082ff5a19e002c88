// What the window shows and where it points: the list's filter, the selection and its detail, the
// connector that follows it, the sidebar width and the onboarding.
#include <QPointer>
#include <cmath>

#include "AppCore/AppIdentity.h"
#include "AppUI/AppModel.h"

namespace tolva {
namespace {

// How long updateSidebarWidth waits after the latest width before writing it to the settings.
constexpr std::chrono::milliseconds kSidebarWidthCommitDelay{200};
// Pause between dismissing the onboarding and starting prepareRetro.
constexpr std::chrono::milliseconds kRetroAfterOnboardingDelay{500};

// Every SourceKind case. setSelectedKinds uses it so that an empty choice means no filter by kind,
// not an empty list.
std::set<SourceKind> allSourceKinds() {
    constexpr auto kinds = allCases<SourceKind>();
    return {kinds.begin(), kinds.end()};
}

}  // namespace

void AppModel::setSearchText(const QString& text) { setSearchText(text.toStdString()); }

void AppModel::setSearchText(std::string text) {
    searchText_ = std::move(text);
    emit searchTextChanged();
    reloadFromDatabase();
}

void AppModel::setSelectedKinds(std::set<SourceKind> kinds) {
    // An empty set is widened to all kinds, so the kind filter can never hide every conversation.
    selectedKinds_ = kinds.empty() ? allSourceKinds() : std::move(kinds);
    emit selectedKindsChanged();
    reloadFromDatabase();
}

void AppModel::setSelectedKinds(const QStringList& kinds) {
    std::set<SourceKind> chosen;
    for (const QString& name : kinds) {
        // Names that match no SourceKind are skipped. If none match, the set is empty and becomes
        // all kinds.
        if (auto kind = enumFromRaw<SourceKind>(name.toStdString())) chosen.insert(*kind);
    }
    setSelectedKinds(std::move(chosen));
}

void AppModel::selectConversation(const QString& id) {
    // An empty id clears the selection.
    selectConversation(id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString()));
}

void AppModel::selectConversation(std::optional<std::string> id) {
    // Choosing a real conversation drops any standalone draft and switches to the conversations
    // view. Clearing the selection (nullopt) leaves the draft and the view mode as they are.
    if (id) {
        if (standaloneConversationDraft_) {
            standaloneConversationDraft_.reset();
            emit standaloneConversationDraftChanged();
        }
        setViewMode(ViewMode::conversations);
    }
    selectedConversationID_ = std::move(id);
    emit selectionChanged();
    // The id is stored and announced before the load starts, so the detail read runs for the new
    // selection.
    loadSelectedConversation();
}

void AppModel::loadSelectedConversation() { loadSelectedConversation({}); }

void AppModel::loadSelectedConversation(std::function<void()> done) {
    // With no database or no selection, the detail is cleared at once and done still runs, so a
    // caller always hears back.
    if (!database_ || !selectedConversationID_) {
        setConversationDetail(std::nullopt);
        if (done) done();
        return;
    }
    readDetail(*selectedConversationID_, [this, done = std::move(done)](DetailRead read) {
        if (read.outcome == DetailRead::failed) setWriterError(read.error);
        // Only loaded and unchanged reads re-sync the connector. Any other outcome leaves the
        // connector selection as it was.
        if (read.outcome == DetailRead::loaded || read.outcome == DetailRead::unchanged) {
            syncConnectorSelectionFromConversation();
        }
        if (done) done();
    });
}

// A writable conversation of a tool that has a connector brings that connector; any other the
// last used one. The settings are not changed.
void AppModel::syncConnectorSelectionFromConversation() {
    if (!conversationDetail_) return;
    const ConversationRecord& conversation = conversationDetail_->conversation;
    auto connector = connectorKind(conversation.sourceKind);
    // For example, a writable conversation whose source kind maps to a connector selects that
    // connector. A read-only one, or one from a source with no connector, falls back to
    // lastUsedConnector.
    selectedConnectorKind_ =
        conversation.isWritable && connector ? *connector : settingsStore_->snapshot().lastUsedConnector;
    emit selectedConnectorKindChanged();
}

// Empty outside the conversations view, even when a detail is loaded.
std::optional<ConversationRecord> AppModel::activeConversationForCurrentView() const {
    if (viewMode_ != ViewMode::conversations || !conversationDetail_) return std::nullopt;
    return conversationDetail_->conversation;
}

bool AppModel::isConversationSelectedForCurrentView(const ConversationRecord& conversation) const {
    // Compares the optional id with the record's stableID, so having no selection never matches.
    return viewMode_ == ViewMode::conversations && selectedConversationID_ == conversation.stableID;
}

double AppModel::sidebarWidth() const { return settingsStore_->snapshot().sidebarWidth; }

bool AppModel::conversationRepliesEnabled() const {
    return settingsStore_->snapshot().enableConversationReplies;
}

void AppModel::updateSelectedConnector(ConnectorKind kind) {
    selectedConnectorKind_ = kind;
    emit selectedConnectorKindChanged();
    // Unlike syncConnectorSelectionFromConversation, an explicit choice is also stored as the last
    // used connector.
    settingsStore_->update([kind](AppSettingsSnapshot& settings) { settings.lastUsedConnector = kind; });
}

void AppModel::updateSelectedConnector(const QString& kind) {
    // Names that match no ConnectorKind are ignored.
    if (auto connector = enumFromRaw<ConnectorKind>(kind.toStdString())) updateSelectedConnector(*connector);
}

// A burst of changes less than the delay apart stores only its last width, once.
void AppModel::updateSidebarWidth(double width) {
    // Rejects NaN, infinities and widths below one.
    if (!std::isfinite(width) || width < 1) return;
    const double rounded = std::round(width);  // halves away from zero
    // A change of less than one from the stored width schedules nothing. For example, 240.4
    // against a stored 240 returns here and leaves any pending commit to run.
    if (std::abs(sidebarWidth() - rounded) < 1) return;
    const std::uint64_t generation = ++sidebarWidthCommitGeneration_;  // supersedes a pending commit
    // The QPointer lets the timer callback tell whether the model was destroyed before the delay
    // ran out.
    QPointer<AppModel> self(this);
    services_.timer->schedule(kSidebarWidthCommitDelay, [self, generation, rounded] {
        // Only the newest scheduled commit writes. An older one finds a larger generation and
        // returns.
        if (!self || generation != self->sidebarWidthCommitGeneration_) return;
        // Checked again at commit time, because the stored width may have changed during the
        // delay.
        if (std::abs(self->sidebarWidth() - rounded) >= 1) {
            self->settingsStore_->update(
                [rounded](AppSettingsSnapshot& settings) { settings.sidebarWidth = rounded; });
        }
    });
}

void AppModel::dismissOnboarding() {
    showOnboarding_ = false;
    emit showOnboardingChanged();
    // The defaults flag is written at once; only prepareRetro waits for the delay.
    defaults_.setBool(AppIdentity::firstLaunchExperienceDefaultsKey, true);
    QPointer<AppModel> self(this);
    services_.timer->schedule(kRetroAfterOnboardingDelay, [self] {
        // Skipped if the model was destroyed during the delay.
        if (self) self->prepareRetro();
    });
}

void AppModel::setStandaloneConversationDraft(StandaloneConversationDraft draft) {
    standaloneConversationDraft_ = std::move(draft);
    emit standaloneConversationDraftChanged();
}

void AppModel::cancelStandaloneConversationDraft() {
    // Read before the reset, because resetting destroys the draft that holds it.
    std::optional<std::string> previous =
        standaloneConversationDraft_ ? standaloneConversationDraft_->previousConversationID : std::nullopt;
    standaloneConversationDraft_.reset();
    emit standaloneConversationDraftChanged();
    // Any text in the composer is discarded along with the draft.
    composerText_.clear();
    emit composerTextChanged();
    // Goes back to the conversation selected before the draft; otherwise to the first listed one;
    // otherwise to no selection.
    if (previous) return selectConversation(std::move(previous));
    if (conversations_->empty()) return clearSelection();
    selectConversation(conversations_->front().stableID);
}

void AppModel::clearSelection() {
    // Unlike selectConversation, this emits no selectionChanged and leaves the view mode and the
    // draft untouched.
    selectedConversationID_.reset();
    setConversationDetail(std::nullopt);
}

}  // namespace tolva
