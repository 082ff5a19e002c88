// Reloading the library's lists and the selected conversation's detail, and refreshing (sync, then
// reload) with its one-more-run coalescing.
#include <QPointer>

#include "AppUI/AppModel.h"
#include "AppUI/ConversationOrdering.h"
#include "AppUI/ModelWork.h"

namespace tolva {
namespace {

using modelwork::attempt;
using modelwork::inBackground;
using modelwork::Outcome;

// The settings a reading sorts and groups by.
struct Arrangement {
    std::set<std::string> pins;
    std::map<std::string, std::string> labels;
    std::vector<std::string> groupOrder;

    bool operator==(const Arrangement&) const = default;
};

Arrangement arrangementOf(const AppSettingsSnapshot& settings) {
    return {settings.pinnedConversationIDs, settings.projectFolderLabels, settings.projectGroupOrder};
}

std::vector<ConversationProjectGroup> groupsOf(const std::vector<ConversationRecord>& conversations,
                                               const Arrangement& arrangement) {
    return ConversationProjectGrouping::sections(conversations, arrangement.labels, arrangement.pins,
                                                 arrangement.groupOrder, /*surfaceUnseenSections=*/true);
}

// One list as read: the new value, and the list that was shown when the reading began, with
// whether the two are equal (compared off the GUI thread).
template <class T>
struct ListReading {
    std::shared_ptr<const std::vector<T>> list;
    std::shared_ptr<const std::vector<T>> base;
    bool unchanged = false;

    explicit operator bool() const { return list != nullptr; }
};

template <class T>
ListReading<T> readingOf(std::vector<T> value, std::shared_ptr<const std::vector<T>> shown) {
    const bool unchanged = value == *shown;
    auto list = unchanged ? shown : std::make_shared<const std::vector<T>>(std::move(value));
    return {std::move(list), std::move(shown), unchanged};
}

// Shows the reading unless it equals what is shown; true when it did.
template <class T>
bool publishList(std::shared_ptr<const std::vector<T>>& shown, const ListReading<T>& reading) {
    if (!reading) return false;
    // Another change was shown meanwhile: compare with that one instead.
    const bool unchanged = shown == reading.base ? reading.unchanged : *shown == *reading.list;
    if (unchanged) return false;
    shown = reading.list;
    return true;
}

}  // namespace

// The reads of one reload, in the order they are made and published; the first failure ends it.
// Lists are sorted and grouped off the GUI thread with the arrangement of the settings when the
// reload began.
struct AppModel::LibraryReadout {
    std::uint64_t generation = 0;
    Arrangement arrangement;
    ListReading<SourceInstallation> installations;
    ListReading<ConversationRecord> conversations;
    ListReading<ConversationRecord> archivedConversations;
    ListReading<ConversationProjectGroup> groups;
    ListReading<DiagnosticRecord> diagnostics;
    std::optional<std::string> error;
};

ConversationQuery AppModel::currentConversationQuery() const {
    const AppSettingsSnapshot& settings = settingsStore_->snapshot();
    ConversationQuery query;
    query.searchText = searchText_;
    query.selectedKinds = selectedKinds_;
    query.showHidden = settings.showHiddenConversations;
    query.archivedConversationIDs = settings.archivedConversationIDs;
    query.archivedProjectPaths = settings.archivedProjectPaths;
    return query;
}

void AppModel::reloadFromDatabase(std::function<void()> done) {
    if (!database_) {
        if (done) done();
        return;
    }
    LibraryReadout start;
    start.generation = ++reloadGeneration_;
    start.arrangement = arrangementOf(settingsStore_->snapshot());
    auto work = [readout = std::move(start), database = database_, query = currentConversationQuery(),
                 archivedIDs = settingsStore_->snapshot().archivedConversationIDs,
                 installations = installations_, conversations = conversations_,
                 archived = archivedConversations_, groups = conversationProjectGroups_,
                 diagnostics = diagnostics_]() mutable {
        const std::set<std::string>& pins = readout.arrangement.pins;
        try {
            readout.installations = readingOf(database->listInstallations(), installations);
            readout.conversations = readingOf(
                ConversationOrdering::sorted(database->listConversations(query), pins), conversations);
            readout.archivedConversations = readingOf(
                ConversationOrdering::sorted(database->conversationsMatching(archivedIDs), pins), archived);
            if (!readout.conversations.unchanged) {
                readout.groups =
                    readingOf(groupsOf(*readout.conversations.list, readout.arrangement), groups);
            }
            readout.diagnostics = readingOf(database->diagnostics(), diagnostics);
        } catch (const std::exception& failure) {
            readout.error = failure.what();
        }
        return std::move(readout);
    };
    inBackground(*services_.tasks, this, std::move(work),
                 [this, done = std::move(done)](LibraryReadout readout) mutable {
                     publishReadout(std::move(readout), std::move(done));
                 });
}

// Publishes what the reads gave, in their order and only where it changed; at a failure the
// earlier values stay and the error is shown. Then the backstop follows the installations, the
// selection is repaired and the selected conversation's detail read.
void AppModel::publishReadout(LibraryReadout readout, std::function<void()> done) {
    if (readout.generation != reloadGeneration_) {  // a newer reload has begun and will publish
        if (done) done();
        return;
    }
    bool changed = false;
    auto publish = [&](auto& shown, const auto& reading, void (AppModel::*signal)()) {
        if (!publishList(shown, reading)) return;
        changed = true;
        emit(this->*signal)();
    };
    publish(installations_, readout.installations, &AppModel::installationsChanged);
    publish(conversations_, readout.conversations, &AppModel::conversationsChanged);
    publish(archivedConversations_, readout.archivedConversations, &AppModel::archivedConversationsChanged);
    if (readout.archivedConversations) {
        // The settings may have changed the pins, labels or order while the lists were read.
        if (readout.arrangement != arrangementOf(settingsStore_->snapshot())) {
            resortConversations();
            refreshConversationProjectGroups();
        } else {
            publish(conversationProjectGroups_, readout.groups, &AppModel::conversationProjectGroupsChanged);
        }
    }
    publish(diagnostics_, readout.diagnostics, &AppModel::diagnosticsChanged);
    if (changed) emit libraryChanged();
    if (readout.error) {
        setWriterError(readout.error);
        if (done) done();
        return;
    }
    configureLiveSyncBackstop();
    if (!selectedConversationID_) {
        if (!conversations_->empty()) selectedConversationID_ = conversations_->front().stableID;
        emit selectionChanged();
    }
    if (!selectedConversationID_) {  // the detail keeps its value
        if (done) done();
        return;
    }
    readDetail(*selectedConversationID_, [this, done = std::move(done)](DetailRead read) {
        if (read.outcome == DetailRead::failed) setWriterError(read.error);
        if (done) done();
    });
}

// Reads the conversation's detail in the background, unless the library has not changed since the
// shown detail was read for it. The answer is published only while the conversation is still the
// selected one and no later read has begun.
void AppModel::readDetail(std::string id, std::function<void(DetailRead)> done) {
    const std::uint64_t generation = ++detailLoadGeneration_;
    std::optional<std::int64_t> knownVersion;
    if (loadedDetailID_ == id) knownVersion = loadedDetailVersion_;
    struct Reading {
        std::optional<std::int64_t> version;
        Outcome<std::optional<ConversationDetail>> detail;
        bool unchanged = false;
    };
    auto work = [database = database_, id, knownVersion] {
        Reading reading;
        reading.version = attempt([&] { return database->dataVersion(); }).value;
        if (knownVersion && reading.version == knownVersion) {
            reading.unchanged = true;
            return reading;
        }
        reading.detail = attempt([&] { return database->conversationDetail(id); });
        return reading;
    };
    inBackground(*services_.tasks, this, std::move(work),
                 [this, id, generation, done = std::move(done)](Reading reading) {
                     if (selectedConversationID_ != id || generation != detailLoadGeneration_) {
                         return done({DetailRead::dropped, {}});
                     }
                     if (reading.unchanged) return done({DetailRead::unchanged, {}});
                     if (!reading.detail.succeeded()) return done({DetailRead::failed, reading.detail.error});
                     setConversationDetail(std::move(*reading.detail.value));
                     loadedDetailID_ = id;
                     loadedDetailVersion_ = reading.version;
                     done({DetailRead::loaded, {}});
                 });
}

void AppModel::setConversationDetail(std::optional<ConversationDetail> detail) {
    conversationDetail_ = std::move(detail);
    loadedDetailID_.reset();
    loadedDetailVersion_.reset();
    emit conversationDetailChanged();
    emit selectionChanged();
}

std::vector<ConversationRecord> AppModel::sortConversations(
    std::vector<ConversationRecord> conversations) const {
    return ConversationOrdering::sorted(std::move(conversations),
                                        settingsStore_->snapshot().pinnedConversationIDs);
}

// Both lists in the order of the current pins.
void AppModel::resortConversations() {
    conversations_ =
        std::make_shared<const std::vector<ConversationRecord>>(sortConversations(*conversations_));
    archivedConversations_ =
        std::make_shared<const std::vector<ConversationRecord>>(sortConversations(*archivedConversations_));
    emit conversationsChanged();
    emit archivedConversationsChanged();
    emit libraryChanged();
}

void AppModel::refreshConversationProjectGroups() {
    auto groups = std::make_shared<const std::vector<ConversationProjectGroup>>(
        groupsOf(*conversations_, arrangementOf(settingsStore_->snapshot())));
    if (*groups == *conversationProjectGroups_) return;
    conversationProjectGroups_ = std::move(groups);
    emit conversationProjectGroupsChanged();
    emit libraryChanged();
}

// --- Refresh ---

void AppModel::refreshAll() { refreshAll({}); }

void AppModel::refreshAll(std::function<void()> done) {
    if (!syncService_) {
        if (done) done();
        return;
    }
    if (isRefreshing_) {
        hasQueuedRefresh_ = true;
        if (done) queuedRefreshWaiters_.push_back(std::move(done));
        emit refreshStateChanged();
        return;
    }
    if (done) refreshRunWaiters_.push_back(std::move(done));
    startRefreshRun();
}

void AppModel::startRefreshRun() {
    isRefreshing_ = true;
    hasQueuedRefresh_ = false;
    emit refreshStateChanged();
    setWriterError(std::nullopt);
    auto work = [sync = syncService_, settings = settingsStore_->snapshot(), environment = environment_] {
        return attempt([&] { return sync->syncAll(settings, environment); });
    };
    inBackground(*services_.tasks, this, std::move(work), [this](Outcome<ModelSyncResult> synced) {
        // The window shows what the library holds now, whether the sync succeeded or not.
        reloadFromDatabase([this, synced = std::move(synced)] {
            if (!synced.succeeded()) {
                setWriterError(synced.error);
            } else {
                configureWatcher();
                if (!synced.value->refreshFailures.empty()) {
                    std::string lines;
                    for (const auto& failure : synced.value->refreshFailures) {
                        lines += (lines.empty() ? "" : "\n") + failure;
                    }
                    setWriterError(lines);
                }
            }
            endRefreshRun();
        });
    });
}

// The queued run starts before the waiters of this one hear of its end, so that a waiter asking
// for another refresh is coalesced with it.
void AppModel::endRefreshRun() {
    isRefreshing_ = false;
    lastRefreshCompletedInstant_ = services_.liveSyncClock->now();
    emit refreshStateChanged();
    std::vector<std::function<void()>> waiters = std::move(refreshRunWaiters_);
    refreshRunWaiters_.clear();
    if (hasQueuedRefresh_) {
        refreshRunWaiters_ = std::move(queuedRefreshWaiters_);
        queuedRefreshWaiters_.clear();
        startRefreshRun();
    }
    for (auto& waiter : waiters) waiter();
}

}  // namespace tolva
