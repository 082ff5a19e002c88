#pragma once
// Shared pieces of the library database tests: a library in a temporary home folder, a raw
// connection to the same file for looking at (or tampering with) what is stored, and record
// builders with plain defaults.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AppCore/AppRuntimeEnvironment.h"
#include "Persistence/TolvaDatabase.h"
#include "Platform/DatabaseError.h"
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

// The conversation full-text index holds the words of the conversations' rows as they are stored,
// no more and no fewer: the check given rank 1 compares the index with the rows it reads.
inline void expectConversationFullTextInStep(SQLiteConnection& library) {
    try {
        library.execute(
            "INSERT INTO conversation_fts (conversation_fts, rank) VALUES ('integrity-check', 1)");
    } catch (const DatabaseError& error) {
        ADD_FAILURE() << "the conversation full-text index differs from the conversations: "
                      << error.description();
    }
}
inline void expectConversationFullTextInStep(LibraryFixture& library) {
    expectConversationFullTextInStep(library.raw());
}

// --- Definitions ---

inline LibraryFixture::LibraryFixture(std::chrono::milliseconds busyTimeout, bool firstImportAside)
    : environment_(home_.path()),
      clock_(std::make_shared<FixedClock>(5000)),
      busyTimeout_(busyTimeout),
      firstImportAside_(firstImportAside) {
    db_ = std::make_unique<TolvaDatabase>(environment_, options());
}

inline TolvaDatabase::Options LibraryFixture::options() const {
    TolvaDatabase::Options options{busyTimeout_, clock_};
    options.buildFirstImportAside = firstImportAside_;
    return options;
}

inline SQLiteConnection& LibraryFixture::raw() {
    if (!raw_)
        raw_ = std::make_unique<SQLiteConnection>(environment_.libraryFileURL().string(),
                                                  writable(busyTimeout_));
    return *raw_;
}

inline std::int64_t LibraryFixture::count(const std::string& sql) {
    auto statement = raw().prepare(sql);
    statement.step();
    return statement.integer(0);
}

inline SourceInstallation makeInstallation(const std::string& id, SourceKind kind) {
    SourceInstallation installation;
    installation.id = id;
    installation.kind = kind;
    installation.displayName = "Installation " + id;
    installation.rootPath = "/data/" + id;
    return installation;
}

inline ConversationRecord makeConversation(const std::string& stableID, const std::string& installationID,
                                           Date updatedAt, SourceKind kind) {
    ConversationRecord c;
    c.stableID = stableID;
    c.installationID = installationID;
    c.sourceKind = kind;
    c.sourceConversationID = "source-" + stableID;
    c.title = "Title of " + stableID;
    c.createdAt = updatedAt - 100;
    c.updatedAt = updatedAt;
    return c;
}

inline MessageRecord makeMessage(const std::string& conversationID, std::int64_t ordinal,
                                 const std::string& text, Date createdAt, ConversationRole role) {
    MessageRecord m;
    m.stableID = conversationID + ":message:" + std::to_string(ordinal);
    m.conversationID = conversationID;
    m.role = role;
    m.text = text;
    m.createdAt = createdAt;
    m.ordinal = ordinal;
    return m;
}

inline RawSourceBlob makeBlob(const std::string& id, const std::string& installationID,
                              const std::optional<std::string>& conversationID, Date createdAt) {
    return RawSourceBlob{id,   installationID, conversationID, "jsonl", "/data/" + id + ".jsonl",
                         "{}", createdAt};
}

inline SourceImportBatch makeBatch(const SourceInstallation& installation,
                                   std::vector<ConversationRecord> conversations,
                                   std::vector<MessageRecord> messages) {
    SourceImportBatch batch;
    batch.installation = installation;
    batch.conversations = std::move(conversations);
    batch.messages = std::move(messages);
    return batch;
}

}  // namespace tolva::testing
