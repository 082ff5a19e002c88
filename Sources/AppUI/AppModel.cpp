#include "AppUI/AppModel.h"

#include <QPointer>
#include <QTimer>
#include <exception>
#include <filesystem>
#include <system_error>
#include <type_traits>

#include "AppCore/AppIdentity.h"
#include "AppCore/EnumText.h"
#include "AppUI/SettingsReaction.h"
#include "Platform/Error.h"
#include "Platform/Files.h"

namespace tolva {
namespace {

// New folders of the application's own: owner-only, like the settings they sit beside.
constexpr unsigned kOwnerOnlyFolderMode = 0700;

QString optionalText(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

std::set<SourceKind> allSourceKinds() {
    constexpr auto kinds = allCases<SourceKind>();
    return {kinds.begin(), kinds.end()};
}

// Creates the folder with its missing parents; an existing folder is no failure.
void createFolder(const std::filesystem::path& folder) {
    if (files::createDirectories(folder, kOwnerOnlyFolderMode)) return;
    std::error_code reason;
    if (std::filesystem::create_directories(folder, reason) || std::filesystem::is_directory(folder)) return;
    throw Error("The folder “" + folder.string() + "” couldn't be created: " + reason.message() + ".");
}

// Runs `work` in the background and hands its result to `done` on the GUI thread, while `context`
// lives.
template <class Work, class Done>
void inBackground(BackgroundTasks& tasks, QObject* context, Work work, Done done) {
    using Result = std::invoke_result_t<Work&>;
    auto result = std::make_shared<std::optional<Result>>();
    tasks.run(
        context, [result, work = std::move(work)]() mutable { result->emplace(work()); },
        [result, done = std::move(done)]() mutable { done(std::move(**result)); });
}

// What a library call gave: its value, or the description of its failure.
template <class Value>
struct Outcome {
    std::optional<Value> value;
    std::string error;
};

template <class Call>
auto attempt(Call&& call) -> Outcome<std::invoke_result_t<Call&>> {
    try {
        return {call(), {}};
    } catch (const std::exception& failure) {
        return {std::nullopt, failure.what()};
    }
}

}  // namespace

// The reads of one reload, in the order they are made and published; the first failure ends it.
struct AppModel::LibraryReadout {
    std::optional<std::vector<SourceInstallation>> installations;
    std::optional<std::vector<ConversationRecord>> conversations;
    std::optional<std::vector<ConversationRecord>> archivedConversations;
    std::optional<std::vector<DiagnosticRecord>> diagnostics;
    std::optional<std::string> error;
};

AppModel::AppModel(std::shared_ptr<AppSettingsStore> settingsStore, AppRuntimeEnvironment environment,
                   AppModelServices services, UserDefaults defaults, double retroSummaryCacheTTL,
                   std::optional<std::chrono::milliseconds> liveSyncBackstopInterval, QObject* parent)
    : QObject(parent),
      selectedKinds_(allSourceKinds()),
      settingsStore_(settingsStore
                         ? std::move(settingsStore)
                         : std::make_shared<AppSettingsStore>(defaults, environment.settingsFileURL)),
      environment_(std::move(environment)),
      services_(std::move(services)),
      defaults_(std::move(defaults)),
      retroSummaryCacheTTL_(retroSummaryCacheTTL >= 0 ? retroSummaryCacheTTL : 0),  // NaN fails the test too
      liveSyncBackstopInterval_(liveSyncBackstopInterval) {
    selectedConnectorKind_ = settingsStore_->snapshot().lastUsedConnector;
    showOnboarding_ = !defaults_.boolValue(AppIdentity::firstLaunchExperienceDefaultsKey);
    lastObservedSettingsSnapshot_ = settingsStore_->snapshot();
    openLibrary();
    subscribeToSettings();
}

AppModel::~AppModel() {
    if (settingsSubscription_) settingsStore_->unsubscribe(*settingsSubscription_);
}

void AppModel::openLibrary() {
    try {
        // The folder for imported Cursor exports comes first: without it the library stays closed.
        createFolder(environment_.cursorImportDirectory);
        ModelLibrary library = services_.libraryOpener->open(environment_);
        database_ = std::move(library.database);
        syncService_ = std::move(library.syncService);
        queryService_ = std::move(library.queryService);
    } catch (const std::exception& failure) {
        database_.reset();
        syncService_.reset();
        queryService_.reset();
        startupError_ = failure.what();
    }
}

// The store tells a new subscriber the current snapshot at once: that one is already copied. Every
// later snapshot is handled in a later turn of the event loop, one delivery per update, in order;
// a delivery still queued when the model goes is dropped with it.
void AppModel::subscribeToSettings() {
    // Shared: the store keeps its own copy of the subscriber.
    auto isCurrentSnapshot = std::make_shared<bool>(true);
    settingsSubscription_ =
        settingsStore_->subscribe([this, isCurrentSnapshot](const AppSettingsSnapshot& snapshot) {
            if (std::exchange(*isCurrentSnapshot, false)) return;
            QMetaObject::invokeMethod(
                this, [this, snapshot] { receiveSettings(snapshot); }, Qt::QueuedConnection);
        });
}

void AppModel::receiveSettings(const AppSettingsSnapshot& snapshot) {
    AppSettingsSnapshot old = std::exchange(lastObservedSettingsSnapshot_, snapshot);
    handleSettingsChange(old, snapshot);
}

void AppModel::handleSettingsChange(const AppSettingsSnapshot& old, const AppSettingsSnapshot& now) {
    ++settingsRevision_;
    emit settingsChanged();
    selectedConnectorKind_ = now.lastUsedConnector;
    emit selectedConnectorKindChanged();
    switch (settingsReaction(old, now)) {
        case SettingsReaction::refresh:
            refreshAll();
            break;
        case SettingsReaction::reload:
            reloadFromDatabase();
            break;
        case SettingsReaction::resortAndRegroup:
            conversations_ = sortConversations(conversations_);
            archivedConversations_ = sortConversations(archivedConversations_);
            emit libraryChanged();
            refreshConversationProjectGroups();
            break;
        case SettingsReaction::regroup:
            refreshConversationProjectGroups();
            break;
        case SettingsReaction::none:
            break;
    }
}

void AppModel::bootstrap() {
    installBundledSkillOnce();
    QPointer<AppModel> self(this);
    reloadFromDatabase([self] {
        if (self) self->refreshAll();
    });
}

void AppModel::installBundledSkillOnce() {
    if (!services_.bundledSkillInstaller ||
        defaults_.boolValue(AppIdentity::didInstallBundledSkillsDefaultsKey)) {
        return;
    }
    try {
        services_.bundledSkillInstaller->ensureInstalled(environment_);
        defaults_.setBool(AppIdentity::didInstallBundledSkillsDefaultsKey, true);
        skillSyncError_.reset();
    } catch (const std::exception& failure) {
        skillSyncError_ = failure.what();  // the key stays unset: the next bootstrap tries again
    }
    emit skillsStateChanged();
}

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
    auto work = [database = database_, query = currentConversationQuery(),
                 archivedIDs = settingsStore_->snapshot().archivedConversationIDs] {
        LibraryReadout readout;
        try {
            readout.installations = database->listInstallations();
            readout.conversations = database->listConversations(query);
            readout.archivedConversations = database->conversationsMatching(archivedIDs);
            readout.diagnostics = database->diagnostics();
        } catch (const std::exception& failure) {
            readout.error = failure.what();
        }
        return readout;
    };
    inBackground(
        *services_.tasks, this, std::move(work),
        [this, done = std::move(done)](LibraryReadout readout) { publishReadout(std::move(readout), done); });
}

// Publishes what the reads gave, in their order; at a failure the earlier values stay and the
// error is shown. Then the selection is repaired and the selected conversation's detail read.
void AppModel::publishReadout(LibraryReadout readout, std::function<void()> done) {
    if (readout.installations) installations_ = std::move(*readout.installations);
    if (readout.conversations) conversations_ = sortConversations(*readout.conversations);
    if (readout.archivedConversations)
        archivedConversations_ = sortConversations(*readout.archivedConversations);
    if (readout.archivedConversations) refreshConversationProjectGroups();
    if (readout.diagnostics) diagnostics_ = std::move(*readout.diagnostics);
    emit libraryChanged();
    if (readout.error) {
        setWriterError(readout.error);
        if (done) done();
        return;
    }
    if (!selectedConversationID_) {
        if (!conversations_.empty()) selectedConversationID_ = conversations_.front().stableID;
        emit selectionChanged();
    }
    loadSelectedDetail(std::move(done));
}

void AppModel::loadSelectedDetail(std::function<void()> done) {
    if (!selectedConversationID_) {
        if (done) done();
        return;
    }
    const std::string id = *selectedConversationID_;
    auto work = [database = database_, id] {
        return attempt([&] { return database->conversationDetail(id); });
    };
    inBackground(*services_.tasks, this, std::move(work),
                 [this, id, done = std::move(done)](Outcome<std::optional<ConversationDetail>> detail) {
                     if (!detail.value) {
                         setWriterError(detail.error);
                     } else if (selectedConversationID_ == id) {
                         // A detail read for a conversation no longer selected is not shown.
                         conversationDetail_ = std::move(*detail.value);
                         emit selectionChanged();
                     }
                     if (done) done();
                 });
}

std::vector<ConversationRecord> AppModel::sortConversations(
    const std::vector<ConversationRecord>& conversations) const {
    return ConversationProjectGrouping::sortedConversations(conversations,
                                                            settingsStore_->snapshot().pinnedConversationIDs);
}

void AppModel::refreshConversationProjectGroups() {
    const AppSettingsSnapshot& settings = settingsStore_->snapshot();
    conversationProjectGroups_ =
        ConversationProjectGrouping::sections(conversations_, settings.projectFolderLabels,
                                              settings.pinnedConversationIDs, settings.projectGroupOrder,
                                              /*surfaceUnseenSections=*/true);
    emit libraryChanged();
}

void AppModel::refreshAll() {
    if (!syncService_) return;
    if (isRefreshing_) {
        hasQueuedRefresh_ = true;
        emit refreshStateChanged();
        return;
    }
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
            if (!synced.value) {
                setWriterError(synced.error);
            } else if (!synced.value->refreshFailures.empty()) {
                std::string lines;
                for (const auto& failure : synced.value->refreshFailures) {
                    lines += (lines.empty() ? "" : "\n") + failure;
                }
                setWriterError(lines);
            }
            isRefreshing_ = false;
            lastRefreshCompletedInstant_ = services_.liveSyncClock->now();
            emit refreshStateChanged();
            if (hasQueuedRefresh_) startRefreshRun();
        });
    });
}

void AppModel::setWriterError(std::optional<std::string> error) {
    writerError_ = std::move(error);
    emit writerStateChanged();
}

void AppModel::setAnthropicAPIKey(const QString& key) {
    settingsStore_->update(
        [text = key.toStdString()](AppSettingsSnapshot& settings) { settings.anthropicAPIKey = text; });
}

void AppModel::setSelectedKinds(std::set<SourceKind> kinds) {
    selectedKinds_ = kinds.empty() ? allSourceKinds() : std::move(kinds);
    emit selectedKindsChanged();
    reloadFromDatabase();
}

void AppModel::dismissOnboarding() {
    showOnboarding_ = false;
    emit showOnboardingChanged();
    defaults_.setBool(AppIdentity::firstLaunchExperienceDefaultsKey, true);
    QTimer::singleShot(std::chrono::milliseconds(500), this,
                       [this] { QMetaObject::invokeMethod(this, "prepareRetro", Qt::DirectConnection); });
}

void AppModel::dismissStartupError() {
    startupError_.reset();
    emit startupErrorChanged();
}

QString AppModel::qmlSelectedConversationID() const { return optionalText(selectedConversationID_); }
QString AppModel::qmlSelectedConnectorKind() const {
    const std::string_view raw = rawValue(selectedConnectorKind_);
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}
QString AppModel::qmlWriterError() const { return optionalText(writerError_); }
QString AppModel::qmlStartupError() const { return optionalText(startupError_); }
QString AppModel::qmlDeepAnalysisError() const { return optionalText(deepAnalysisError_); }
QString AppModel::qmlSelectedSkillID() const { return optionalText(selectedSkillID_); }
QString AppModel::qmlSkillSyncError() const { return optionalText(skillSyncError_); }

}  // namespace tolva
