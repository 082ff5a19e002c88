#pragma once
// The library as the window shows it, and where the window points: the five lists read from the
// library, the filter (search text and sources), the selection and its detail, reloads and
// refreshes (sync, then reload), the organisation kept in the settings (pins, archives, folder
// labels, group order), transcripts out of the application (clipboard, exported file) and Cursor's
// Markdown exports in, and the standalone draft.
//
// Lives on the GUI thread, built by the application model over the open library's services (none
// when it could not be opened: then nothing is read). Reads, syncs, sorting, grouping, transcript
// formatting and file copies run in the background; a reload, rearrangement or detail read that a
// newer one overtook publishes nothing, and everything pending is dropped once the feature is gone.
// Failures go to the window's status (`WindowStatus::writerError`).
//
// Asynchronous operations take a `done` callback that runs on the GUI thread when the operation
// has ended (with its result, where it has one); the QML forms take a JavaScript function.
#include <QtQml/qqmlregistration.h>

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsStore.h"
#include "AppCore/ConversationProjectGrouping.h"
#include "AppCore/ImportValues.h"
#include "AppUI/Desktop/DesktopServices.h"
#include "AppUI/Library/BackgroundTasks.h"
#include "AppUI/Library/ModelServices.h"
#include "AppUI/LiveSync/MonotonicClock.h"
#include "AppUI/Theme/WindowStatus.h"

namespace tolva {

// A conversation being composed outside any imported one.
struct StandaloneConversationDraft {
    std::string title;
    std::string subtitle;
    std::string syntax;
    std::optional<std::string> previousConversationID;  // reselected when the draft is cancelled

    bool operator==(const StandaloneConversationDraft&) const = default;
};

// What the library asks of the rest of the window.
struct LibraryHost {
    // Whether the conversations view shows, and showing it.
    std::function<bool()> conversationsShown;
    std::function<void()> showConversations;
    // The selected conversation's detail was read, or found unchanged: the connector follows it.
    std::function<void()> selectionLoaded;
    // The standalone draft was cancelled: the composer empties.
    std::function<void()> clearComposer;
    // A reload published the lists without failing: the backstop follows the installations.
    std::function<void()> libraryRead;
    // A sync succeeded and changed the library: the watcher follows the installations.
    std::function<void()> synced;
};

// What the library is built over. The services outlive the feature; the library's two are null
// without a library.
struct LibraryServices {
    std::shared_ptr<BackgroundTasks> tasks;
    std::shared_ptr<ModelDatabase> database;
    std::shared_ptr<ModelSyncService> syncService;
    std::shared_ptr<AppSettingsStore> settingsStore;
    // The live sync's continuous clock: the end of a refresh is noted on it.
    std::shared_ptr<const MonotonicClock> liveSyncClock;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<SavePanel> savePanel;
    std::shared_ptr<Workspace> workspace;
};

class LibraryFeature : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application model creates the library feature.")

    Q_PROPERTY(QString selectedConversationID READ qmlSelectedConversationID NOTIFY selectionChanged)
    // The conversation whose detail is loaded (empty without one); notifies every new reading of it.
    Q_PROPERTY(QString detailConversationID READ qmlDetailConversationID NOTIFY conversationDetailChanged)
    Q_PROPERTY(QString searchText READ qmlSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QStringList selectedKinds READ qmlSelectedKinds NOTIFY selectedKindsChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY refreshStateChanged)
    Q_PROPERTY(bool hasQueuedRefresh READ hasQueuedRefresh NOTIFY refreshStateChanged)
    Q_PROPERTY(
        QStringList archivedProjectPaths READ qmlArchivedProjectPaths NOTIFY archivedProjectPathsChanged)

public:
    // `environment` and `status` outlive the feature.
    LibraryFeature(LibraryServices services, LibraryHost host, const AppRuntimeEnvironment& environment,
                   WindowStatus& status, QObject* parent = nullptr);
    ~LibraryFeature() override;

    // --- Reload and refresh ---

    // Reads everything the window shows from the library again, without importing, and publishes
    // each list that changed; then repairs the selection (the first conversation when none is
    // selected) and reads the selected conversation's detail unless the library did not change
    // since it was read. A reload that a newer one overtook publishes nothing. A failing read
    // stops the reload: what came before stays, the error goes to `writerError`. Nothing without
    // a library; `done` runs when the reload has ended either way.
    void reloadFromDatabase(std::function<void()> done = {});
    // Imports every source, then reloads unless the library holds what was shown (a sync that found
    // every source as it was and only dated its installations), reconfigures the watcher after a
    // sync that succeeded and changed the library, and shows import failures (one line each) or the
    // sync's error in `writerError`. A request
    // while a run is under way makes exactly one more run follow, however many arrive; `done`
    // runs when a run that began after the request has ended. Nothing without a library (`done`
    // runs at once).
    Q_INVOKABLE void refreshAll();
    void refreshAll(std::function<void()> done);
    // Pinned first, then most recently updated, then created, then titles ignoring case, then the
    // stable id (ConversationOrdering), with the pins of the current settings.
    std::vector<ConversationRecord> sortConversations(std::vector<ConversationRecord> conversations) const;
    // Rebuilds the project groups from `conversations` and the current settings, off the GUI
    // thread; published unless a reload replaced the list meanwhile.
    void refreshConversationProjectGroups();
    // Reloads, refreshes, re-sorts or regroups as the change of the settings asks.
    void followSettings(const AppSettingsSnapshot& old, const AppSettingsSnapshot& now);
    // The conversations' current filter (search, sources, hidden and archived ones).
    ConversationQuery currentConversationQuery() const;
    // A view that shows the installations' dates of last sync begins (true) or ends (false) to show
    // them. While one does, a refresh that changed nothing else still reads the installations for
    // their new dates, and beginning reads them at once.
    void showSyncDates(bool shown);

    // --- Navigation and selection ---

    Q_INVOKABLE void setSearchText(const QString& text);
    void setSearchText(std::string text);
    // An empty set stands for all fourteen sources.
    void setSelectedKinds(std::set<SourceKind> kinds);
    // Raw source names; unknown ones are ignored.
    Q_INVOKABLE void setSelectedKinds(const QStringList& kinds);
    // Selects the conversation (an empty text selects none) and loads its detail; selecting one
    // also shows the conversations and drops a standalone draft.
    Q_INVOKABLE void selectConversation(const QString& id);
    void selectConversation(std::optional<std::string> id);
    // Loads the selected conversation's detail (unless the library did not change since it was
    // read), then lets the connector follow it. A detail that arrives for a conversation no
    // longer selected is dropped.
    Q_INVOKABLE void loadSelectedConversation();
    void loadSelectedConversation(std::function<void()> done);
    // Selects the conversation directly (the view mode, a draft and the connector stay as they
    // are) and reads its detail; `done` gets the read's failure, if it failed.
    void selectDirectly(std::string id, std::function<void(std::optional<std::string>)> done);
    void clearSelection();
    // The displayed conversation in the conversations view; none in the other views.
    std::optional<ConversationRecord> activeConversationForCurrentView() const;
    bool isConversationSelectedForCurrentView(const ConversationRecord& conversation) const;
    // Starts (or replaces) the conversation composed outside any imported one; nothing in the
    // window opens one yet.
    void setStandaloneConversationDraft(StandaloneConversationDraft draft);
    void dropStandaloneConversationDraft();
    // Drops the standalone draft and the composer's text and selects the conversation the draft
    // began from, else the first listed one.
    Q_INVOKABLE void cancelStandaloneConversationDraft();

    // --- Organisation (all stored in the settings) ---

    bool isConversationPinned(const ConversationRecord& conversation) const;
    Q_INVOKABLE bool isConversationPinned(const QString& id) const;
    // Pinning, unpinning and archiving say what they did in `writerStatus` ("Pinned “Fix login”").
    void togglePinnedConversation(const ConversationRecord& conversation);
    Q_INVOKABLE void togglePinnedConversation(const QString& id);
    // Archiving unpins; archiving the selected conversation clears the selection and the detail.
    void archiveConversation(const ConversationRecord& conversation);
    Q_INVOKABLE void archiveConversation(const QString& id);
    Q_INVOKABLE void unarchiveConversation(const QString& id);
    // Folder paths are normalised; an absent or blank one does nothing.
    void archiveProjectFolder(const std::optional<std::string>& path);
    Q_INVOKABLE void archiveProjectFolder(const QString& path);
    void unarchiveProjectFolder(const std::optional<std::string>& path);
    Q_INVOKABLE void unarchiveProjectFolder(const QString& path);
    // The archived folders, by display name ignoring case, then by path.
    std::vector<std::string> archivedProjectPaths() const;
    std::string projectFolderDisplayName(const std::optional<std::string>& path) const;
    Q_INVOKABLE QString projectFolderDisplayName(const QString& path) const;
    // An empty (trimmed) label removes the folder's label.
    void setProjectFolderLabel(const std::string& label, const std::optional<std::string>& path);
    Q_INVOKABLE void setProjectFolderLabel(const QString& label, const QString& path);
    std::optional<std::string> customProjectFolderLabel(const std::optional<std::string>& path) const;
    // Moves the shown groups at `offsets` to `destination` (a position before the move) and stores
    // the order, keeping the places of groups not shown; nothing when the order does not change.
    void moveProjectGroups(const std::set<std::size_t>& offsets, std::int64_t destination);
    Q_INVOKABLE void moveProjectGroups(const QList<int>& offsets, int destination);
    // The folder a conversation opens in: its project folder, else its source file's folder.
    std::optional<std::filesystem::path> preferredOpenURL(const ConversationRecord& conversation) const;
    // Whether that folder is one an application may be given: an absolute path to an existing
    // folder (launchFolderProblem).
    bool canOpenConversationLocation(const ConversationRecord& conversation) const;
    // Opens the folder with the destination; a failure shows in the status line with its reason.
    void openConversationLocation(const ConversationRecord& conversation,
                                  const OpenInDestination& destination);
    void openProjectFolderInFinder(const std::optional<std::string>& path);
    Q_INVOKABLE void openProjectFolderInFinder(const QString& path);

    // --- Copy, export and import ---

    // Copies the selected conversation's transcript; false without one.
    void copySelectedConversation(std::function<void(bool)> done);
    Q_INVOKABLE void copySelectedConversation(const QJSValue& done);
    // Copies every conversation of the folder (hidden ones as the settings say, archived ones too)
    // as one text; reports in `writerStatus` or `writerError`.
    void copyProjectConversations(const std::optional<std::string>& path, std::function<void(bool)> done);
    Q_INVOKABLE void copyProjectConversations(const QString& path, const QJSValue& done);
    // Puts a non-empty text on the clipboard.
    bool copyText(const std::string& text);
    Q_INVOKABLE bool copyText(const QString& text);
    // Asks where to save, then writes the selected transcript there (replacing a file).
    void exportSelectedConversation(std::function<void(bool)> done);
    Q_INVOKABLE void exportSelectedConversation(const QJSValue& done);
    // Copies the Markdown files into the Cursor import folder (each replacing a file of its name,
    // whole or not at all; a file already there is left as it is), then refreshes. The first
    // failure stops the import without a refresh.
    void importCursorMarkdownFiles(const std::vector<std::filesystem::path>& files,
                                   std::function<void()> done = {});
    Q_INVOKABLE void importCursorMarkdownFiles(const QStringList& files);

    // --- State (GUI thread) ---

    const std::vector<SourceInstallation>& installations() const { return *installations_; }
    const std::vector<ConversationRecord>& conversations() const { return *conversations_; }
    const std::vector<ConversationProjectGroup>& conversationProjectGroups() const {
        return *conversationProjectGroups_;
    }
    // The same lists shared: a view that keeps pointers into them holds them this way, so a
    // newer list does not free them under it.
    std::shared_ptr<const std::vector<SourceInstallation>> sharedInstallations() const {
        return installations_;
    }
    std::shared_ptr<const std::vector<ConversationRecord>> sharedConversations() const {
        return conversations_;
    }
    std::shared_ptr<const std::vector<ConversationProjectGroup>> sharedConversationProjectGroups() const {
        return conversationProjectGroups_;
    }
    const std::vector<ConversationRecord>& archivedConversations() const { return *archivedConversations_; }
    const std::optional<std::string>& selectedConversationID() const { return selectedConversationID_; }
    const std::optional<ConversationDetail>& conversationDetail() const { return conversationDetail_; }
    const std::vector<DiagnosticRecord>& diagnostics() const { return *diagnostics_; }
    const std::string& searchText() const { return searchText_; }
    const std::set<SourceKind>& selectedKinds() const { return selectedKinds_; }
    const std::optional<StandaloneConversationDraft>& standaloneConversationDraft() const {
        return standaloneConversationDraft_;
    }
    bool isRefreshing() const { return isRefreshing_; }
    bool hasQueuedRefresh() const { return hasQueuedRefresh_; }
    // When the last refresh run ended (on the live-sync clock); absent before the first.
    std::optional<MonotonicClock::Instant> lastRefreshCompletedInstant() const {
        return lastRefreshCompletedInstant_;
    }

signals:
    // Any of the five library lists changed; each also has its own signal.
    void libraryChanged();
    void installationsChanged();
    void conversationsChanged();
    void conversationProjectGroupsChanged();
    void archivedConversationsChanged();
    void diagnosticsChanged();
    // The selected conversation changed (its detail has a signal of its own).
    void selectionChanged();
    // A conversation was chosen (a click, a key, a jump from the dashboard, the conversation a send
    // started), whether or not it was selected before: the list brings it into view. A refresh
    // never chooses one.
    void conversationChosen();
    void conversationDetailChanged();
    void searchTextChanged();
    void selectedKindsChanged();
    void standaloneConversationDraftChanged();
    void refreshStateChanged();
    void archivedProjectPathsChanged();

private:
    template <class T>
    using Shared = std::shared_ptr<const T>;
    struct LibraryReadout;

    // What an empty choice of sources stands for: all fourteen.
    static std::set<SourceKind> allSourceKinds();
    void rearrangeConversations(bool resort);
    void releaseInBackground(std::vector<std::shared_ptr<const void>> lists);

    // Reload and refresh.
    void publishReadout(LibraryReadout readout, std::function<void()> done);
    struct DetailRead {
        enum Outcome { loaded, unchanged, dropped, failed } outcome;
        std::string error;
    };
    void readDetail(std::string id, std::function<void(DetailRead)> done);
    void startRefreshRun();
    void endRefreshRun();
    // Reloads unless the shown lists were read at the library's current content and for the
    // current filter.
    void reloadIfChanged(std::function<void()> done);
    void readInstallations(std::function<void()> done);

    // Navigation.
    void setConversationDetail(std::optional<ConversationDetail> detail);
    void setSelectedConversationID(std::optional<std::string> id);

    // Organisation: the listed (or archived) conversation of the id, else one of that id alone.
    ConversationRecord shownConversation(const QString& id) const;

    // Copy and export.
    void copyFormattedTranscript(ConversationDetail detail, std::function<void(bool)> done);

    void setWriterError(std::optional<std::string> error) { status_.setWriterError(std::move(error)); }
    void setWriterStatus(std::string status) { status_.setWriterStatus(std::move(status)); }

    QString qmlSelectedConversationID() const;
    QString qmlDetailConversationID() const;
    QString qmlSearchText() const { return QString::fromStdString(searchText_); }
    QStringList qmlSelectedKinds() const;
    QStringList qmlArchivedProjectPaths() const;

    // Published state, in the order the window reads it. The lists are shared with the background
    // work that compares a new reading with them.
    Shared<std::vector<SourceInstallation>> installations_;
    Shared<std::vector<ConversationRecord>> conversations_;
    Shared<std::vector<ConversationProjectGroup>> conversationProjectGroups_;
    Shared<std::vector<ConversationRecord>> archivedConversations_;
    std::optional<std::string> selectedConversationID_;
    std::optional<ConversationDetail> conversationDetail_;
    // The folder of the last file chosen for an export: the next export's panel starts there.
    std::optional<std::filesystem::path> lastExportFolder_;
    Shared<std::vector<DiagnosticRecord>> diagnostics_;
    std::string searchText_;
    std::set<SourceKind> selectedKinds_;
    std::optional<StandaloneConversationDraft> standaloneConversationDraft_;
    bool isRefreshing_ = false;
    bool hasQueuedRefresh_ = false;
    // The sources whose root override changed since a sync last succeeded: the next one removes
    // their installations it no longer finds.
    std::set<SourceKind> rerootedKinds_;

    LibraryServices services_;
    LibraryHost host_;
    const AppRuntimeEnvironment& environment_;
    WindowStatus& status_;

    // Rearrangements (pins, labels, group order): only the newest publishes.
    std::uint64_t arrangementGeneration_ = 0;
    // Reloads: only the newest publishes. The detail was last read for `loadedDetailID_` at
    // library version `loadedDetailVersion_`.
    std::uint64_t reloadGeneration_ = 0;
    // What the shown lists were read for: the library's content version and the filter. None
    // before the first reload, after one that failed, and once the settings asked a refresh to
    // show the lists afresh.
    struct ShownReading {
        std::int64_t version;
        ConversationQuery query;
    };
    std::optional<ShownReading> shownReading_;
    // The content version the watcher was last configured at.
    std::optional<std::int64_t> watchedVersion_;
    // How many views show the installations' dates of last sync.
    int syncDatesShown_ = 0;
    std::optional<std::string> loadedDetailID_;
    std::optional<std::int64_t> loadedDetailVersion_;
    std::uint64_t detailLoadGeneration_ = 0;

    // Refresh runs: callers waiting for the run under way, and for the run queued after it.
    std::vector<std::function<void()>> refreshRunWaiters_;
    std::vector<std::function<void()>> queuedRefreshWaiters_;
    std::optional<MonotonicClock::Instant> lastRefreshCompletedInstant_;
};

}  // namespace tolva
