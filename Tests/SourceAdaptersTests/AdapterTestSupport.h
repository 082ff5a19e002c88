#pragma once
// What the adapter tests share: a temporary home folder with its runtime environment, file writes
// with a chosen modification time, and lookups in a batch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/SourceAdapter.h"
#include "Platform/Json.h"
#include "SourceAdaptersTests/BatchConversationIDs.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::testing {

// Sets a file's modification time to `seconds` since 1970 (whole microseconds kept).
inline void setModificationTime(const std::filesystem::path& file, double seconds) {
    const double whole = std::floor(seconds);
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(whole);
    times[0].tv_nsec = static_cast<long>(std::lround((seconds - whole) * 1e6) * 1000);
    times[1] = times[0];
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// A temporary home folder with the environment and settings an adapter is given.
class AdapterHome {
public:
    AdapterHome() : environment(home.path()) {}

    std::filesystem::path write(std::string_view relativePath, std::string_view content) const {
        return home.write(relativePath, content);
    }
    std::filesystem::path write(std::string_view relativePath, std::string_view content,
                                double modified) const {
        auto file = home.write(relativePath, content);
        setModificationTime(file, modified);
        return file;
    }
    std::filesystem::path path(std::string_view relativePath) const { return home.path() / relativePath; }

    SourceImportContext context(std::optional<ImportCursor> cursor = std::nullopt) const {
        return {settings, environment, std::move(cursor)};
    }

    TemporaryDirectory home;
    AppRuntimeEnvironment environment;
    AppSettingsSnapshot settings;
};

// A test of one adapter in its own temporary home.
template <class Adapter>
class AdapterTest : public ::testing::Test {
protected:
    std::vector<SourceInstallation> discover() const {
        return adapter.discoverInstallations(home.settings, home.environment);
    }
    // The only installation found in the home folder.
    SourceInstallation installation() const {
        auto found = discover();
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? SourceInstallation{} : found.front();
    }
    SourceImportBatch import(std::optional<ImportCursor> cursor = std::nullopt) const {
        return adapter.importBatch(installation(), home.context(std::move(cursor)));
    }

    Adapter adapter;
    AdapterHome home;
};

// Compact JSON lines, one per value.
inline std::string jsonLines(const std::vector<Json>& lines) {
    std::string text;
    for (const auto& line : lines) text += line.dump() + "\n";
    return text;
}

inline const ConversationRecord* findConversation(const SourceImportBatch& batch, std::string_view stableID) {
    auto it = std::find_if(batch.conversations.begin(), batch.conversations.end(),
                           [&](const auto& conversation) { return conversation.stableID == stableID; });
    return it == batch.conversations.end() ? nullptr : &*it;
}

inline std::vector<MessageRecord> messagesOf(const SourceImportBatch& batch,
                                             std::string_view conversationID) {
    std::vector<MessageRecord> found;
    for (const auto& message : batch.messages) {
        if (message.conversationID == conversationID) found.push_back(message);
    }
    return found;
}

inline std::vector<std::string> textsOf(const std::vector<MessageRecord>& messages) {
    std::vector<std::string> texts;
    for (const auto& message : messages) texts.push_back(message.text);
    return texts;
}

inline std::vector<ConversationRole> rolesOf(const std::vector<MessageRecord>& messages) {
    std::vector<ConversationRole> roles;
    for (const auto& message : messages) roles.push_back(message.role);
    return roles;
}

// The kind of internal activity a message's metadata marks it as; absent for dialogue.
inline std::optional<std::string> activityKind(const MessageRecord& message) {
    if (!message.metadataJSON) return std::nullopt;
    return jsonString(Json::parse(*message.metadataJSON), "tolva_internal_activity_kind");
}

}  // namespace tolva::testing
