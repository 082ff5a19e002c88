#pragma once
// The library the window's tests read: a real library database in a temporary folder of its own,
// behind the window's service seam. The test writes what the sources hold into the lists below and
// store()s it, as a sync would, through the import pipeline; the window then reads it through the
// library's own reader, so the search, the order and the hidden and archived rules are the real
// ones. Reads are counted and can be made to fail; the links the window saves are stored.
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppUI/Library/ModelServices.h"
#include "Persistence/TolvaDatabase.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::testing {

class TestLibrary final : public ModelDatabase {
public:
    TestLibrary();
    ~TestLibrary() override;

    // What the sources hold. store() imports each installation with its conversations (by their
    // installationID), their messages, its diagnostics and its cursor, then writes the installation
    // rows exactly as listed here (lastSyncAt included). A conversation whose installation is not
    // listed is stored under a read-only one of its installation id and source kind. Facts are
    // extracted from the messages as an import does (a model named in a message's metadata, a tool
    // called in its raw event…).
    std::vector<SourceInstallation> installations;
    std::vector<ConversationRecord> conversations;
    std::map<std::string, std::vector<MessageRecord>> messagesByConversation;
    std::vector<DiagnosticRecord> diagnosticRecords;
    std::map<std::string, ImportCursor> cursors;

    // Makes the library hold the lists. An installation stored before and listed no more loses its
    // conversations and keeps its row, as a sync leaves it. Every call commits, so the data version
    // changes.
    void store();

    // What a sync that finds every source as it was writes: the listed installations' rows with
    // their date of last sync set to `date`, nothing else.
    void stampLastSync(Date date);

    // The stored links, newest first.
    std::vector<ConversationLink> links();

    // The next read (after `skipped` more) throws "read failed"; with `andLater`, every read after
    // it too, until failNoRead().
    void failRead(int skipped = 0, bool andLater = false);
    void failNoRead();

    // Reads through the seam, and calls of contentVersion(), since the library was made or reset.
    int reads() const { return reads_; }
    int versionReads() const { return versionReads_; }
    void resetCounts();

    std::int64_t contentVersion() override;
    void saveConversationLink(const ConversationLink& link) override;

protected:
    void readInSnapshot(const std::function<void(LibraryReader&)>& reads) override;

private:
    // Opened at first use: most of the window's tests never read a library.
    TolvaDatabase& database();

    TemporaryDirectory folder_;
    AppRuntimeEnvironment environment_;
    std::unique_ptr<TolvaDatabase> database_;
    // Every installation stored so far, by id, as last stored.
    std::map<std::string, SourceInstallation> stored_;
    std::atomic<int> reads_{0};
    std::atomic<int> versionReads_{0};
    std::atomic<int> failingIn_{-1};  // reads left before the failing one; negative: none fails
    std::atomic<bool> failingLater_{false};
};

}  // namespace tolva::testing
