// Pins, archives, folder labels and group order, all kept in the settings (the settings reaction
// then re-sorts, regroups or reloads), and the folders a conversation opens in.
#include <QPointer>
#include <algorithm>
#include <system_error>

#include "AppUI/Desktop/DesktopEntry.h"
#include "AppUI/Library/LibraryFeature.h"
#include "AppUI/Sidebar/ProjectGroupOrder.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

using ConversationProjectGrouping::normalizedProjectPath;

// A null QString becomes no path. An empty but non-null one passes on as an empty string, and
// normalizedProjectPath decides what that means.
std::optional<std::string> optionalPath(const QString& path) {
    return path.isNull() ? std::nullopt : std::optional<std::string>(path.toStdString());
}

// How the status line names a conversation: “its title”, or "the conversation" without one.
std::string named(const ConversationRecord& conversation) {
    return conversation.title.empty() ? "the conversation" : "\u201c" + conversation.title + "\u201d";
}

}  // namespace

// Searches the visible list first, then the archived one, and the first match wins. An id found in
// neither yields a record with only the stable id filled in, so the later status lines fall back
// to a generic name.
ConversationRecord LibraryFeature::shownConversation(const QString& id) const {
    const std::string stableID = id.toStdString();
    for (const auto* list : {conversations_.get(), archivedConversations_.get()}) {
        const auto found = std::find_if(list->begin(), list->end(),
                                        [&](const ConversationRecord& c) { return c.stableID == stableID; });
        if (found != list->end()) return *found;
    }
    ConversationRecord conversation;
    conversation.stableID = stableID;
    return conversation;
}

bool LibraryFeature::isConversationPinned(const ConversationRecord& conversation) const {
    // Pinned state lives in the settings snapshot, not in the record, and is read afresh on each
    // call.
    return services_.settingsStore->snapshot().pinnedConversationIDs.contains(conversation.stableID);
}

bool LibraryFeature::isConversationPinned(const QString& id) const {
    return services_.settingsStore->snapshot().pinnedConversationIDs.contains(id.toStdString());
}

void LibraryFeature::togglePinnedConversation(const ConversationRecord& conversation) {
    // The direction is computed beforehand only for the status text. The update lambda decides
    // again from the settings it is handed: erase returns how many it removed, so an id already
    // present is removed and an absent one is inserted.
    const bool pinning = !isConversationPinned(conversation);
    services_.settingsStore->update([id = conversation.stableID](AppSettingsSnapshot& settings) {
        if (!settings.pinnedConversationIDs.erase(id)) settings.pinnedConversationIDs.insert(id);
    });
    setWriterStatus((pinning ? "Pinned " : "Unpinned ") + named(conversation));
}

void LibraryFeature::togglePinnedConversation(const QString& id) {
    togglePinnedConversation(shownConversation(id));
}

void LibraryFeature::archiveConversation(const ConversationRecord& conversation) {
    // Archiving the selected conversation clears the selection first, so no detail stays shown for
    // a conversation that is leaving the list.
    if (selectedConversationID_ == conversation.stableID) clearSelection();
    services_.settingsStore->update([id = conversation.stableID](AppSettingsSnapshot& settings) {
        settings.archivedConversationIDs.insert(id);
        // Archiving also unpins, so an id archived here never stays in the pinned set.
        settings.pinnedConversationIDs.erase(id);
    });
    setWriterStatus("Archived " + named(conversation));
}

void LibraryFeature::archiveConversation(const QString& id) { archiveConversation(shownConversation(id)); }

void LibraryFeature::unarchiveConversation(const QString& id) {
    services_.settingsStore->update([id = id.toStdString()](AppSettingsSnapshot& settings) {
        // Unarchiving restores no pin and sets no status line.
        settings.archivedConversationIDs.erase(id);
    });
}

void LibraryFeature::archiveProjectFolder(const std::optional<std::string>& path) {
    auto folder = normalizedProjectPath(path);
    // A path that normalises to nothing is ignored with no message.
    if (!folder) return;
    // Both sides go through normalizedProjectPath, so the shown conversation is matched against
    // the folder in the same normalised form that is stored.
    if (conversationDetail_ && normalizedProjectPath(conversationDetail_->conversation) == folder)
        clearSelection();
    services_.settingsStore->update(
        [&](AppSettingsSnapshot& settings) { settings.archivedProjectPaths.insert(*folder); });
}

void LibraryFeature::archiveProjectFolder(const QString& path) { archiveProjectFolder(optionalPath(path)); }

void LibraryFeature::unarchiveProjectFolder(const std::optional<std::string>& path) {
    auto folder = normalizedProjectPath(path);
    if (!folder) return;
    services_.settingsStore->update(
        [&](AppSettingsSnapshot& settings) { settings.archivedProjectPaths.erase(*folder); });
}

void LibraryFeature::unarchiveProjectFolder(const QString& path) {
    unarchiveProjectFolder(optionalPath(path));
}

// Sorts by display name, then by path, both with a localised case-insensitive compare, then by a
// plain byte compare of the paths. Folders named "api" and "API" therefore fall back to their
// paths, and paths equal but for case still get a fixed order.
std::vector<std::string> LibraryFeature::archivedProjectPaths() const {
    struct Named {
        std::string name;
        std::string path;
    };
    std::vector<Named> folders;
    for (const std::string& path : services_.settingsStore->snapshot().archivedProjectPaths) {
        folders.push_back({projectFolderDisplayName(path), path});
    }
    std::sort(folders.begin(), folders.end(), [](const Named& a, const Named& b) {
        // The comparator returns c < 0 only when the compare found a difference; a zero result
        // falls through to the next key.
        if (int c = text::localizedCaseInsensitiveCompare(a.name, b.name)) return c < 0;
        if (int c = text::localizedCaseInsensitiveCompare(a.path, b.path)) return c < 0;
        return a.path < b.path;  // texts equal but for case: any fixed order
    });
    std::vector<std::string> paths;
    for (Named& folder : folders) paths.push_back(std::move(folder.path));
    return paths;
}

// The normalised path is passed with the label map from the current settings, so the name follows
// the latest stored labels.
std::string LibraryFeature::projectFolderDisplayName(const std::optional<std::string>& path) const {
    return ConversationProjectGrouping::displayName(normalizedProjectPath(path),
                                                    services_.settingsStore->snapshot().projectFolderLabels);
}

QString LibraryFeature::projectFolderDisplayName(const QString& path) const {
    return QString::fromStdString(projectFolderDisplayName(optionalPath(path)));
}

void LibraryFeature::setProjectFolderLabel(const std::string& label, const std::optional<std::string>& path) {
    auto folder = normalizedProjectPath(path);
    if (!folder) return;
    // The label is trimmed before it is stored. A blank or whitespace-only label erases the
    // folder's entry, while " Work " is stored as "Work".
    services_.settingsStore->update([&, trimmed = text::trimmed(label)](AppSettingsSnapshot& settings) {
        if (trimmed.empty()) {
            settings.projectFolderLabels.erase(*folder);
        } else {
            settings.projectFolderLabels[*folder] = trimmed;
        }
    });
}

void LibraryFeature::setProjectFolderLabel(const QString& label, const QString& path) {
    setProjectFolderLabel(label.toStdString(), optionalPath(path));
}

std::optional<std::string> LibraryFeature::customProjectFolderLabel(
    const std::optional<std::string>& path) const {
    auto folder = normalizedProjectPath(path);
    if (!folder) return std::nullopt;
    const auto& labels = services_.settingsStore->snapshot().projectFolderLabels;
    auto found = labels.find(*folder);
    if (found == labels.end()) return std::nullopt;
    // The label is trimmed again on read, and an empty result counts as no custom label, so a
    // stored blank behaves like a missing entry.
    std::string label = text::trimmed(found->second);
    return label.empty() ? std::nullopt : std::optional<std::string>(std::move(label));
}

// The keys follow the groups as currently shown. If the move leaves that order unchanged, nothing
// is written; otherwise the new order is merged into the stored order instead of replacing it.
void LibraryFeature::moveProjectGroups(const std::set<std::size_t>& offsets, std::int64_t destination) {
    std::vector<std::string> keys;
    for (const ConversationProjectGroup& group : *conversationProjectGroups_) keys.push_back(group.key);
    std::vector<std::string> reordered = ProjectGroupOrder::reorderedValues(keys, offsets, destination);
    if (reordered == keys) return;
    services_.settingsStore->update([&](AppSettingsSnapshot& settings) {
        settings.projectGroupOrder =
            ProjectGroupOrder::mergedProjectGroupOrder(settings.projectGroupOrder, keys, reordered);
    });
}

void LibraryFeature::moveProjectGroups(const QList<int>& offsets, int destination) {
    std::set<std::size_t> places;
    for (int offset : offsets) {
        // Negative offsets are dropped so that they do not wrap around to huge size_t values.
        if (offset >= 0) places.insert(static_cast<std::size_t>(offset));
    }
    moveProjectGroups(places, destination);
}

std::optional<std::filesystem::path> LibraryFeature::preferredOpenURL(
    const ConversationRecord& conversation) const {
    // The project folder comes first. Failing that, the source file path is used: the path itself
    // if it is a directory, otherwise the folder that contains it.
    if (auto folder = normalizedProjectPath(conversation)) return std::filesystem::path(*folder);
    if (!conversation.sourceFilePath || conversation.sourceFilePath->empty()) return std::nullopt;
    const std::string& file = *conversation.sourceFilePath;
    // The error_code overload makes a missing or unreadable path count as "not a directory"
    // instead of throwing.
    std::error_code unreadable;
    if (std::filesystem::is_directory(file, unreadable)) return std::filesystem::path(file);
    std::string folder = paths::deletingLastComponent(file);
    if (folder.empty()) return std::nullopt;  // a bare name names no folder
    return std::filesystem::path(std::move(folder));
}

bool LibraryFeature::canOpenConversationLocation(const ConversationRecord& conversation) const {
    const auto folder = preferredOpenURL(conversation);
    // Opening is offered only when there is a folder and launchFolderProblem reports nothing for
    // it.
    return folder && !launchFolderProblem(*folder);
}

void LibraryFeature::openConversationLocation(const ConversationRecord& conversation,
                                              const OpenInDestination& destination) {
    const auto folder = preferredOpenURL(conversation);
    if (!folder) return setWriterError(std::string("This conversation has no folder to open."));
    // open returns a failure description when it fails; an empty result means success and leaves
    // the writer error as it was.
    if (auto failure = destination.open(*folder)) setWriterError(std::move(failure));
}

void LibraryFeature::openProjectFolderInFinder(const std::optional<std::string>& path) {
    const auto folder = normalizedProjectPath(path);
    if (!folder) return;
    // The QPointer lets the callback do nothing if the feature has been destroyed before the file
    // manager answers. Each call of the callback is treated as a failure and carries the reason
    // shown.
    QPointer<LibraryFeature> self(this);
    // The normalised folder is copied into the lambda, so the callback does not depend on this
    // call's locals.
    services_.workspace->revealInFileManager(*folder, [self, folder = *folder](const std::string& reason) {
        if (self) self->setWriterError(fileManagerFailure(folder, reason));
    });
}

void LibraryFeature::openProjectFolderInFinder(const QString& path) {
    openProjectFolderInFinder(optionalPath(path));
}

}  // namespace tolva
