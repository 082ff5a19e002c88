// Pins, archives, folder labels and group order, all kept in the settings (the settings reaction
// then re-sorts, regroups or reloads), and the folders a conversation opens in.
#include <algorithm>
#include <system_error>

#include "AppUI/AppModel.h"
#include "AppUI/Sidebar/ProjectGroupOrder.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

using ConversationProjectGrouping::normalizedProjectPath;

// A null QString maps to nullopt. An empty but non-null one stays an empty string, and
// normalizedProjectPath judges it.
std::optional<std::string> optionalPath(const QString& path) {
    return path.isNull() ? std::nullopt : std::optional<std::string>(path.toStdString());
}

}  // namespace

bool AppModel::isConversationPinned(const ConversationRecord& conversation) const {
    return settingsStore_->snapshot().pinnedConversationIDs.contains(conversation.stableID);
}

bool AppModel::isConversationPinned(const QString& id) const {
    return settingsStore_->snapshot().pinnedConversationIDs.contains(id.toStdString());
}

void AppModel::togglePinnedConversation(const ConversationRecord& conversation) {
    settingsStore_->update([id = conversation.stableID](AppSettingsSnapshot& settings) {
        // erase returns how many it removed. Zero means the id was not pinned, so it is inserted.
        // Either way there is a single settings update.
        if (!settings.pinnedConversationIDs.erase(id)) settings.pinnedConversationIDs.insert(id);
    });
}

void AppModel::togglePinnedConversation(const QString& id) {
    // Only stableID is filled in, the one field the record-based overload reads.
    ConversationRecord conversation;
    conversation.stableID = id.toStdString();
    togglePinnedConversation(conversation);
}

void AppModel::archiveConversation(const ConversationRecord& conversation) {
    // The selection is cleared first, so the detail of a conversation that is about to leave the
    // list is not left on screen.
    if (selectedConversationID_ == conversation.stableID) clearSelection();
    settingsStore_->update([id = conversation.stableID](AppSettingsSnapshot& settings) {
        settings.archivedConversationIDs.insert(id);
        // Archiving also unpins. Unarchiving later does not restore the pin.
        settings.pinnedConversationIDs.erase(id);
    });
}

void AppModel::archiveConversation(const QString& id) {
    ConversationRecord conversation;
    conversation.stableID = id.toStdString();
    archiveConversation(conversation);
}

void AppModel::unarchiveConversation(const QString& id) {
    settingsStore_->update([id = id.toStdString()](AppSettingsSnapshot& settings) {
        settings.archivedConversationIDs.erase(id);
    });
}

void AppModel::archiveProjectFolder(const std::optional<std::string>& path) {
    // Paths are normalized first, so archives and labels are keyed on one form. A path that does
    // not normalize is ignored.
    auto folder = normalizedProjectPath(path);
    if (!folder) return;
    // Clears the selection only when the shown conversation belongs to the folder being archived.
    if (conversationDetail_ && normalizedProjectPath(conversationDetail_->conversation) == folder)
        clearSelection();
    settingsStore_->update(
        [&](AppSettingsSnapshot& settings) { settings.archivedProjectPaths.insert(*folder); });
}

void AppModel::archiveProjectFolder(const QString& path) { archiveProjectFolder(optionalPath(path)); }

void AppModel::unarchiveProjectFolder(const std::optional<std::string>& path) {
    auto folder = normalizedProjectPath(path);
    if (!folder) return;
    settingsStore_->update(
        [&](AppSettingsSnapshot& settings) { settings.archivedProjectPaths.erase(*folder); });
}

void AppModel::unarchiveProjectFolder(const QString& path) { unarchiveProjectFolder(optionalPath(path)); }

std::vector<std::string> AppModel::archivedProjectPaths() const {
    struct Named {
        std::string name;
        std::string path;
    };
    std::vector<Named> folders;
    // Archived folders are ordered by display name (a custom label if one is set), not by path.
    for (const std::string& path : settingsStore_->snapshot().archivedProjectPaths) {
        folders.push_back({projectFolderDisplayName(path), path});
    }
    std::sort(folders.begin(), folders.end(), [](const Named& a, const Named& b) {
        // A tie on name falls back to a case-insensitive comparison of paths, then to byte order.
        // So two folders both labelled "Work" sort by their paths.
        if (int c = text::localizedCaseInsensitiveCompare(a.name, b.name)) return c < 0;
        if (int c = text::localizedCaseInsensitiveCompare(a.path, b.path)) return c < 0;
        return a.path < b.path;  // texts equal but for case: any fixed order
    });
    std::vector<std::string> paths;
    // The names were needed only for sorting; the paths are moved out in sorted order.
    for (Named& folder : folders) paths.push_back(std::move(folder.path));
    return paths;
}

std::string AppModel::projectFolderDisplayName(const std::optional<std::string>& path) const {
    // Labels are looked up under the normalized path, the same key setProjectFolderLabel writes.
    return ConversationProjectGrouping::displayName(normalizedProjectPath(path),
                                                    settingsStore_->snapshot().projectFolderLabels);
}

QString AppModel::projectFolderDisplayName(const QString& path) const {
    return QString::fromStdString(projectFolderDisplayName(optionalPath(path)));
}

void AppModel::setProjectFolderLabel(const std::string& label, const std::optional<std::string>& path) {
    auto folder = normalizedProjectPath(path);
    if (!folder) return;
    // The label is trimmed once, in the capture. A blank or whitespace-only label erases the
    // folder's entry instead of storing an empty one.
    settingsStore_->update([&, trimmed = text::trimmed(label)](AppSettingsSnapshot& settings) {
        if (trimmed.empty()) {
            settings.projectFolderLabels.erase(*folder);
        } else {
            settings.projectFolderLabels[*folder] = trimmed;
        }
    });
}

void AppModel::setProjectFolderLabel(const QString& label, const QString& path) {
    setProjectFolderLabel(label.toStdString(), optionalPath(path));
}

std::optional<std::string> AppModel::customProjectFolderLabel(const std::optional<std::string>& path) const {
    auto folder = normalizedProjectPath(path);
    if (!folder) return std::nullopt;
    const auto& labels = settingsStore_->snapshot().projectFolderLabels;
    auto found = labels.find(*folder);
    if (found == labels.end()) return std::nullopt;
    // Trimmed again on read, so a stored label of only spaces counts as no label.
    std::string label = text::trimmed(found->second);
    return label.empty() ? std::nullopt : std::optional<std::string>(std::move(label));
}

void AppModel::moveProjectGroups(const std::set<std::size_t>& offsets, std::int64_t destination) {
    std::vector<std::string> keys;
    // Keys are taken in the currently shown group order, which the offsets and destination index
    // into.
    for (const ConversationProjectGroup& group : *conversationProjectGroups_) keys.push_back(group.key);
    std::vector<std::string> reordered = ProjectGroupOrder::reorderedValues(keys, offsets, destination);
    // A move that leaves the order unchanged writes nothing to the settings.
    if (reordered == keys) return;
    settingsStore_->update([&](AppSettingsSnapshot& settings) {
        // The stored order is merged with the shown keys and their new order through
        // mergedProjectGroupOrder, not replaced by reordered outright.
        settings.projectGroupOrder =
            ProjectGroupOrder::mergedProjectGroupOrder(settings.projectGroupOrder, keys, reordered);
    });
}

void AppModel::moveProjectGroups(const QList<int>& offsets, int destination) {
    std::set<std::size_t> places;
    for (int offset : offsets) {
        // Negative offsets are dropped, and duplicates collapse in the set.
        if (offset >= 0) places.insert(static_cast<std::size_t>(offset));
    }
    moveProjectGroups(places, destination);
}

std::optional<std::filesystem::path> AppModel::preferredOpenURL(
    const ConversationRecord& conversation) const {
    // A conversation's project folder wins. The source file is consulted only when there is none.
    if (auto folder = normalizedProjectPath(conversation)) return std::filesystem::path(*folder);
    if (!conversation.sourceFilePath || conversation.sourceFilePath->empty()) return std::nullopt;
    const std::string& file = *conversation.sourceFilePath;
    // A filesystem error goes into this code and counts as not a directory, instead of throwing.
    std::error_code unreadable;
    // A source path that is itself a directory is opened as is. Otherwise its containing folder is
    // used.
    if (std::filesystem::is_directory(file, unreadable)) return std::filesystem::path(file);
    std::string folder = paths::deletingLastComponent(file);
    if (folder.empty()) return std::nullopt;  // a bare name names no folder
    return std::filesystem::path(std::move(folder));
}

bool AppModel::canOpenConversationLocation(const ConversationRecord& conversation) const {
    // True exactly when openConversationLocation would have a folder to open.
    return preferredOpenURL(conversation).has_value();
}

void AppModel::openConversationLocation(const ConversationRecord& conversation,
                                        const OpenInDestination& destination) {
    // Does nothing when no folder can be found.
    if (auto folder = preferredOpenURL(conversation)) destination.open(*folder);
}

void AppModel::openProjectFolderInFinder(const std::optional<std::string>& path) {
    // A path that does not normalize reveals nothing.
    if (auto folder = normalizedProjectPath(path)) services_.workspace->revealInFileManager(*folder);
}

void AppModel::openProjectFolderInFinder(const QString& path) {
    openProjectFolderInFinder(optionalPath(path));
}

}  // namespace tolva
