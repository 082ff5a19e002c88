// The library feature's construction and its reaction to the settings; reloading the library's
// lists and the selected conversation's detail, and refreshing (sync, then reload) with its
// one-more-run coalescing. Navigation, organisation and transcripts are in LibraryFeature<Area>.cpp.
#include "AppUI/Library/LibraryFeature.h"

#include <QPointer>

#include "AppCore/EnumText.h"
#include "AppUI/Library/ModelWork.h"
#include "AppUI/Settings/SettingsReaction.h"
#include "AppUI/Sidebar/ConversationOrdering.h"
#include "AppUI/Theme/QtText.h"

namespace tolva {
namespace {

using modelwork::attempt;
using modelwork::inBackground;
using modelwork::Outcome;

template <class T>
std::shared_ptr<const std::vector<T>> emptyList() {
    return std::make_shared<const std::vector<T>>();
}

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

// The reading's lists, for freeing on a worker: the shown one stays alive through the model.
template <class T>
void retire(ListReading<T>& reading, std::vector<std::shared_ptr<const void>>& retired) {
    retired.push_back(std::move(reading.list));
    retired.push_back(std::move(reading.base));
}

template <class T>
ListReading<T> readingOf(std::vector<T> value, std::shared_ptr<const std::vector<T>> shown) {
    const bool unchanged = value == *shown;
    auto list = unchanged ? shown : std::make_shared<const std::vector<T>>(std::move(value));
    return {std::move(list), std::move(shown), unchanged};
}

// Shows the reading unless it equals what is shown (as compared off the GUI thread; when another
// list was shown meanwhile, the reading replaces it unseen); true when it did. The list it replaces
// goes to `retired`.
template <class T>
bool publishList(std::shared_ptr<const std::vector<T>>& shown, const ListReading<T>& reading,
                 std::vector<std::shared_ptr<const void>>& retired) {
    if (!reading || shown == reading.list || (shown == reading.base && reading.unchanged)) return false;
    retired.push_back(std::exchange(shown, reading.list));
    return true;
}

}  // namespace

std::set<SourceKind> LibraryFeature::allSourceKinds() {
    constexpr auto kinds = allCases<SourceKind>();
    return {kinds.begin(), kinds.end()};
}

LibraryFeature::LibraryFeature(LibraryServices services, LibraryHost host,
                               const AppRuntimeEnvironment& environment, WindowStatus& status,
                               QObject* parent)
    : QObject(parent),
      installations_(emptyList<SourceInstallation>()),
      conversations_(emptyList<ConversationRecord>()),
      conversationProjectGroups_(emptyList<ConversationProjectGroup>()),
      archivedConversations_(emptyList<ConversationRecord>()),
      diagnostics_(emptyList<DiagnosticRecord>()),
      selectedKinds_(allSourceKinds()),
      services_(std::move(services)),
      host_(std::move(host)),
      environment_(environment),
      status_(status) {}

LibraryFeature::~LibraryFeature() = default;

void LibraryFeature::followSettings(const AppSettingsSnapshot& old, const AppSettingsSnapshot& now) {
    rerootedKinds_.merge(rerootedSourceKinds(old, now));
    switch (settingsReaction(old, now)) {
        case SettingsReaction::refresh:
            shownReading_.reset();  // the sync may find the library as it was: the lists follow anyway
            refreshAll();
            break;
        case SettingsReaction::reload:
            reloadFromDatabase();
            break;
        case SettingsReaction::resortAndRegroup:
            rearrangeConversations(true);
            break;
        case SettingsReaction::regroup:
            refreshConversationProjectGroups();
            break;
        case SettingsReaction::none:
            break;
    }
}

// The reads of one reload, in the order they are made and published; the first failure ends it.
// Lists are sorted and grouped off the GUI thread with the arrangement of the settings when the
// reload began.
struct LibraryFeature::LibraryReadout {
    std::uint64_t generation = 0;
    // What the lists are read for: the library's content version before the first read (they are
    // at least that new) and the filter.
    std::optional<std::int64_t> version;
    ConversationQuery query;
    Arrangement arrangement;
    ListReading<SourceInstallation> installations;
    ListReading<ConversationRecord> conversations;
    ListReading<ConversationRecord> archivedConversations;
    ListReading<ConversationProjectGroup> groups;
    ListReading<DiagnosticRecord> diagnostics;
    std::optional<std::string> error;
};

ConversationQuery LibraryFeature::currentConversationQuery() const {
    const AppSettingsSnapshot& settings = services_.settingsStore->snapshot();
    ConversationQuery query;
    query.searchText = searchText_;
    query.selectedKinds = selectedKinds_;
    query.showHidden = settings.showHiddenConversations;
    query.archivedConversationIDs = settings.archivedConversationIDs;
    query.archivedProjectPaths = settings.archivedProjectPaths;
    return query;
}

void LibraryFeature::reloadFromDatabase(std::function<void()> done) {
    if (!services_.database) {
        if (done) done();
        return;
    }
    LibraryReadout start;
    start.generation = ++reloadGeneration_;
    start.arrangement = arrangementOf(services_.settingsStore->snapshot());
    start.query = currentConversationQuery();
    auto work = [readout = std::move(start), database = services_.database, installations = installations_,
                 conversations = conversations_, archived = archivedConversations_,
                 groups = conversationProjectGroups_, diagnostics = diagnostics_]() mutable {
        const std::set<std::string>& pins = readout.arrangement.pins;
        const ConversationQuery& query = readout.query;
        try {
            readout.version = database->contentVersion();
            readout.installations = readingOf(
                database->read([](LibraryReader& r) { return r.listInstallations(); }), installations);
            readout.conversations = readingOf(
                ConversationOrdering::sorted(
                    database->read([&](LibraryReader& r) { return r.listConversations(query); }), pins),
                conversations);
            readout.archivedConversations =
                readingOf(ConversationOrdering::sorted(database->read([&](LibraryReader& r) {
                              return r.conversationsMatching(query.archivedConversationIDs);
                          }),
                                                       pins),
                          archived);
            if (!readout.conversations.unchanged) {
                readout.groups =
                    readingOf(groupsOf(*readout.conversations.list, readout.arrangement), groups);
            }
            readout.diagnostics =
                readingOf(database->read([](LibraryReader& r) { return r.diagnostics(); }), diagnostics);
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
void LibraryFeature::publishReadout(LibraryReadout readout, std::function<void()> done) {
    std::vector<std::shared_ptr<const void>> retired;
    auto retireReadout = [&] {
        retire(readout.installations, retired);
        retire(readout.conversations, retired);
        retire(readout.archivedConversations, retired);
        retire(readout.groups, retired);
        retire(readout.diagnostics, retired);
        releaseInBackground(std::move(retired));
    };
    if (readout.generation != reloadGeneration_) {  // a newer reload has begun and will publish
        retireReadout();
        if (done) done();
        return;
    }
    bool changed = false;
    auto publish = [&](auto& shown, const auto& reading, void (LibraryFeature::*signal)()) {
        if (!publishList(shown, reading, retired)) return;
        changed = true;
        emit(this->*signal)();
    };
    publish(installations_, readout.installations, &LibraryFeature::installationsChanged);
    publish(conversations_, readout.conversations, &LibraryFeature::conversationsChanged);
    publish(archivedConversations_, readout.archivedConversations,
            &LibraryFeature::archivedConversationsChanged);
    publish(conversationProjectGroups_, readout.groups, &LibraryFeature::conversationProjectGroupsChanged);
    publish(diagnostics_, readout.diagnostics, &LibraryFeature::diagnosticsChanged);
    if (changed) emit libraryChanged();
    // The settings changed the pins, labels or order while the lists were read.
    const bool stale = readout.archivedConversations &&
                       readout.arrangement != arrangementOf(services_.settingsStore->snapshot());
    retireReadout();
    if (stale) rearrangeConversations(true);
    if (readout.error) {
        shownReading_.reset();  // what is shown is partly older: the next refresh reads it all
        setWriterError(readout.error);
        if (done) done();
        return;
    }
    shownReading_ = ShownReading{*readout.version, std::move(readout.query)};
    host_.libraryRead();
    if (!selectedConversationID_ && !conversations_->empty())
        setSelectedConversationID(conversations_->front().stableID);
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
void LibraryFeature::readDetail(std::string id, std::function<void(DetailRead)> done) {
    const std::uint64_t generation = ++detailLoadGeneration_;
    std::optional<std::int64_t> knownVersion;
    if (loadedDetailID_ == id) knownVersion = loadedDetailVersion_;
    struct Reading {
        std::optional<std::int64_t> version;
        Outcome<std::optional<ConversationDetail>> detail;
        bool unchanged = false;
    };
    auto work = [database = services_.database, id, knownVersion] {
        Reading reading;
        reading.version = attempt([&] { return database->contentVersion(); }).value;
        if (knownVersion && reading.version == knownVersion) {
            reading.unchanged = true;
            return reading;
        }
        reading.detail = attempt(
            [&] { return database->read([&](LibraryReader& r) { return r.conversationDetail(id); }); });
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

void LibraryFeature::setConversationDetail(std::optional<ConversationDetail> detail) {
    conversationDetail_ = std::move(detail);
    loadedDetailID_.reset();
    loadedDetailVersion_.reset();
    emit conversationDetailChanged();
}

void LibraryFeature::setSelectedConversationID(std::optional<std::string> id) {
    if (id == selectedConversationID_) return;
    selectedConversationID_ = std::move(id);
    emit selectionChanged();
}

std::vector<ConversationRecord> LibraryFeature::sortConversations(
    std::vector<ConversationRecord> conversations) const {
    return ConversationOrdering::sorted(std::move(conversations),
                                        services_.settingsStore->snapshot().pinnedConversationIDs);
}

void LibraryFeature::refreshConversationProjectGroups() { rearrangeConversations(false); }

// Sorts the lists again (with `resort`) and rebuilds the groups by the current settings, off the
// GUI thread. Published only while the lists it began from are still the ones shown: a reload that
// replaced them sorted and grouped them itself, or rearranges them again.
void LibraryFeature::rearrangeConversations(bool resort) {
    struct Rearranged {
        std::shared_ptr<const std::vector<ConversationRecord>> conversations;
        std::shared_ptr<const std::vector<ConversationRecord>> archived;
        ListReading<ConversationProjectGroup> groups;
    };
    const std::uint64_t generation = ++arrangementGeneration_;
    auto work = [conversations = conversations_, archived = archivedConversations_,
                 groups = conversationProjectGroups_,
                 arrangement = arrangementOf(services_.settingsStore->snapshot()), resort] {
        auto sorted = [&](const std::shared_ptr<const std::vector<ConversationRecord>>& list) {
            if (!resort) return list;
            return std::make_shared<const std::vector<ConversationRecord>>(
                ConversationOrdering::sorted(*list, arrangement.pins));
        };
        Rearranged result{sorted(conversations), sorted(archived), {}};
        result.groups = readingOf(groupsOf(*result.conversations, arrangement), groups);
        return result;
    };
    // The lists it began from are held weakly, so that none is freed here on the GUI thread.
    using Began = std::weak_ptr<const void>;
    auto isShown = [](const Began& began, const std::shared_ptr<const void>& shown) {
        return !began.owner_before(shown) && !shown.owner_before(began);
    };
    inBackground(*services_.tasks, this, std::move(work),
                 [this, generation, isShown, conversations = Began(conversations_),
                  archived = Began(archivedConversations_)](Rearranged result) {
                     std::vector<std::shared_ptr<const void>> retired;
                     if (generation == arrangementGeneration_ && isShown(conversations, conversations_) &&
                         isShown(archived, archivedConversations_)) {
                         if (result.conversations != conversations_) {
                             retired.push_back(std::exchange(conversations_, result.conversations));
                             retired.push_back(std::exchange(archivedConversations_, result.archived));
                             emit conversationsChanged();
                             emit archivedConversationsChanged();
                         }
                         const bool regrouped =
                             publishList(conversationProjectGroups_, result.groups, retired);
                         if (regrouped) emit conversationProjectGroupsChanged();
                         if (regrouped || !retired.empty()) emit libraryChanged();
                     }
                     retire(result.groups, retired);
                     retired.push_back(std::move(result.conversations));
                     retired.push_back(std::move(result.archived));
                     releaseInBackground(std::move(retired));
                 });
}

// Long lists are freed on a worker: a hundred thousand records take a while to free.
void LibraryFeature::releaseInBackground(std::vector<std::shared_ptr<const void>> lists) {
    std::erase(lists, nullptr);
    if (lists.empty()) return;
    services_.tasks->run(
        this, [lists = std::move(lists)]() mutable { lists.clear(); }, [] {});
}

// --- Refresh ---

void LibraryFeature::refreshAll() { refreshAll({}); }

void LibraryFeature::refreshAll(std::function<void()> done) {
    if (!services_.syncService) {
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

void LibraryFeature::startRefreshRun() {
    isRefreshing_ = true;
    hasQueuedRefresh_ = false;
    emit refreshStateChanged();
    setWriterError(std::nullopt);
    // The sources whose root changed go to this sync; one that fails leaves them to the next.
    std::set<SourceKind> kinds = std::exchange(rerootedKinds_, {});
    auto work = [sync = services_.syncService, kinds, settings = services_.settingsStore->snapshot(),
                 environment = environment_] {
        return attempt([&] { return sync->syncAll(settings, environment, kinds); });
    };
    inBackground(*services_.tasks, this, std::move(work), [this, kinds](Outcome<ModelSyncResult> synced) {
        if (!synced.succeeded()) rerootedKinds_.insert(kinds.begin(), kinds.end());
        // The window shows what the library holds now, whether the sync succeeded or not.
        reloadIfChanged([this, synced = std::move(synced)] {
            if (!synced.succeeded()) {
                setWriterError(synced.error);
            } else {
                // The watcher follows the installations and their cursors once after each change.
                if (!shownReading_ || shownReading_->version != watchedVersion_) {
                    watchedVersion_ = shownReading_ ? std::optional(shownReading_->version) : std::nullopt;
                    host_.synced();
                }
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

// Most syncs find every source as it was and only stamp the date of the sync: the window then
// keeps what it shows, and reads nothing, unless a view shows those dates.
void LibraryFeature::reloadIfChanged(std::function<void()> done) {
    if (!services_.database) return done();
    auto work = [database = services_.database] {
        return attempt([&] { return database->contentVersion(); });
    };
    inBackground(*services_.tasks, this, std::move(work),
                 [this, done = std::move(done)](Outcome<std::int64_t> version) mutable {
                     const bool asShown = version.succeeded() && shownReading_ &&
                                          shownReading_->version == *version.value &&
                                          shownReading_->query == currentConversationQuery();
                     if (!asShown) return reloadFromDatabase(std::move(done));
                     if (syncDatesShown_ == 0) return done();
                     readInstallations(std::move(done));
                 });
}

void LibraryFeature::showSyncDates(bool shown) {
    syncDatesShown_ += shown ? 1 : -1;
    if (shown) readInstallations({});
}

// Only the installations, for their dates of last sync; published when they changed.
void LibraryFeature::readInstallations(std::function<void()> done) {
    if (!services_.database) {
        if (done) done();
        return;
    }
    const std::uint64_t generation = reloadGeneration_;
    auto work = [database = services_.database, shown = installations_] {
        return attempt([&] {
            return readingOf(database->read([](LibraryReader& r) { return r.listInstallations(); }), shown);
        });
    };
    inBackground(*services_.tasks, this, std::move(work),
                 [this, generation, done = std::move(done)](Outcome<ListReading<SourceInstallation>> read) {
                     std::vector<std::shared_ptr<const void>> retired;
                     // A reload begun meanwhile publishes the installations itself.
                     if (read.succeeded() && generation == reloadGeneration_ &&
                         publishList(installations_, *read.value, retired)) {
                         emit installationsChanged();
                         emit libraryChanged();
                     }
                     if (read.succeeded()) retire(*read.value, retired);
                     releaseInBackground(std::move(retired));
                     if (done) done();
                 });
}

// The queued run starts before the waiters of this one hear of its end, so that a waiter asking
// for another refresh is coalesced with it.
void LibraryFeature::endRefreshRun() {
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

QString LibraryFeature::qmlSelectedConversationID() const { return optionalQtText(selectedConversationID_); }
QString LibraryFeature::qmlDetailConversationID() const {
    return conversationDetail_ ? qtText(conversationDetail_->conversation.stableID) : QString();
}
QStringList LibraryFeature::qmlSelectedKinds() const {
    QStringList kinds;
    for (SourceKind kind : selectedKinds_) kinds << QString::fromUtf8(rawValue(kind).data());
    return kinds;
}
QStringList LibraryFeature::qmlArchivedProjectPaths() const {
    QStringList paths;
    for (const std::string& path : archivedProjectPaths()) paths << QString::fromStdString(path);
    return paths;
}

}  // namespace tolva
