/*
 * Test support for persistence tests: a fixture that opens a TolvaDatabase on its home path with a
 * fixed clock, plus a second raw SQLite connection for checking table contents, and factories that
 * build records with predictable derived fields.
 */
#include "PersistenceTests/LibraryTestSupport.h"

namespace tolva::testing {

LibraryFixture::LibraryFixture(std::chrono::milliseconds busyTimeout, bool firstImportAside)
    : environment_(home_.path()),
      clock_(std::make_shared<FixedClock>(5000)),
      busyTimeout_(busyTimeout),
      firstImportAside_(firstImportAside) {
    // Built in the body so options() reads busyTimeout_, clock_ and firstImportAside_ after they
    // are set.
    db_ = std::make_unique<TolvaDatabase>(environment_, options());
}

TolvaDatabase::Options LibraryFixture::options() const {
    TolvaDatabase::Options options{busyTimeout_, clock_};
    options.buildFirstImportAside = firstImportAside_;
    return options;
}

SQLiteConnection& LibraryFixture::raw() {
    // Opened lazily on first use and then reused; it points at the same library file, writable,
    // with the fixture's busy timeout.
    if (!raw_)
        raw_ = std::make_unique<SQLiteConnection>(environment_.libraryFileURL().string(),
                                                  writable(busyTimeout_));
    return *raw_;
}

// Steps once and returns column 0 of the first row, so the SQL should be a single-value query such
// as a COUNT.
std::int64_t LibraryFixture::count(const std::string& sql) {
    auto statement = raw().prepare(sql);
    statement.step();
    return statement.integer(0);
}

SourceInstallation makeInstallation(const std::string& id, SourceKind kind) {
    SourceInstallation installation;
    installation.id = id;
    installation.kind = kind;
    installation.displayName = "Installation " + id;
    installation.rootPath = "/data/" + id;
    return installation;
}

ConversationRecord makeConversation(const std::string& stableID, const std::string& installationID,
                                    Date updatedAt, SourceKind kind) {
    ConversationRecord c;
    c.stableID = stableID;
    c.installationID = installationID;
    c.sourceKind = kind;
    c.sourceConversationID = "source-" + stableID;
    c.title = "Title of " + stableID;
    // createdAt is always 100 before updatedAt; for example, an updatedAt of 5000 gives 4900.
    c.createdAt = updatedAt - 100;
    c.updatedAt = updatedAt;
    return c;
}

MessageRecord makeMessage(const std::string& conversationID, std::int64_t ordinal, const std::string& text,
                          Date createdAt, ConversationRole role) {
    MessageRecord m;
    // Ordinal 3 of conversation "c1" gives "c1:message:3".
    m.stableID = conversationID + ":message:" + std::to_string(ordinal);
    m.conversationID = conversationID;
    m.role = role;
    m.text = text;
    m.createdAt = createdAt;
    m.ordinal = ordinal;
    return m;
}

RawSourceBlob makeBlob(const std::string& id, const std::string& installationID,
                       const std::optional<std::string>& conversationID, Date createdAt) {
    // Fields are positional; id "b1" yields path "/data/b1.jsonl" with "{}" as its content.
    return RawSourceBlob{id,   installationID, conversationID, "jsonl", "/data/" + id + ".jsonl",
                         "{}", createdAt};
}

SourceImportBatch makeBatch(const SourceInstallation& installation,
                            std::vector<ConversationRecord> conversations,
                            std::vector<MessageRecord> messages) {
    SourceImportBatch batch;
    batch.installation = installation;
    batch.conversations = std::move(conversations);
    batch.messages = std::move(messages);
    return batch;
}

}  // namespace tolva::testing
