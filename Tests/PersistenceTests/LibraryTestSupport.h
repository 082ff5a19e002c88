#pragma once
// Shared pieces of the library database tests: a library in a temporary home folder, a raw
// connection to the same file for looking at (or tampering with) what is stored, and record
// builders with plain defaults.
#include <memory>
#include <string>

#include "AppCore/AppRuntimeEnvironment.h"
#include "Persistence/TolvaDatabase.h"
#include "Platform/SQLiteConnection.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::testing {

// Options of a read-write connection that creates the file, like the library's own.
inline SQLiteConnection::Options writable(std::chrono::milliseconds busyTimeout) {
    return {.readOnly = false, .create = true, .busyTimeout = busyTimeout};
}

class LibraryFixture {
public:
    // With `firstImportAside`, the library is built aside until db().placeFirstImport().
    explicit LibraryFixture(std::chrono::milliseconds busyTimeout = std::chrono::milliseconds(10000),
                            bool firstImportAside = false);

    TolvaDatabase& db() { return *db_; }
    const AppRuntimeEnvironment& environment() const { return environment_; }
    FixedClock& clock() { return *clock_; }
    TolvaDatabase::Options options() const;

    // A second connection to the library file, for statements the public interface does not offer.
    SQLiteConnection& raw();
    // The integer of the first column of the first row.
    std::int64_t count(const std::string& sql);

private:
    TemporaryDirectory home_;
    AppRuntimeEnvironment environment_;
    std::shared_ptr<FixedClock> clock_;
    std::chrono::milliseconds busyTimeout_;
    bool firstImportAside_;
    std::unique_ptr<TolvaDatabase> db_;
    std::unique_ptr<SQLiteConnection> raw_;
};

SourceInstallation makeInstallation(const std::string& id, SourceKind kind = SourceKind::claude);

ConversationRecord makeConversation(const std::string& stableID, const std::string& installationID,
                                    Date updatedAt = 1000, SourceKind kind = SourceKind::claude);

MessageRecord makeMessage(const std::string& conversationID, std::int64_t ordinal, const std::string& text,
                          Date createdAt = 1000, ConversationRole role = ConversationRole::user);

RawSourceBlob makeBlob(const std::string& id, const std::string& installationID,
                       const std::optional<std::string>& conversationID, Date createdAt = 1000);

// A batch for the installation holding the conversations with their messages.
SourceImportBatch makeBatch(const SourceInstallation& installation,
                            std::vector<ConversationRecord> conversations = {},
                            std::vector<MessageRecord> messages = {});

}  // namespace tolva::testing
