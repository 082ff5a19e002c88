#pragma once
// The contracts between the parts that know a foreign tool and those that do not.
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsSnapshot.h"
#include "AppCore/FactObservations.h"
#include "AppCore/ImportValues.h"
#include "Platform/Channel.h"

namespace tolva {

// What an adapter is given with every import request.
struct SourceImportContext {
    AppSettingsSnapshot settings;
    AppRuntimeEnvironment environment;
    std::optional<ImportCursor> existingCursor;
    // Set, for an adapter that reads its cursor while it scans its store (readsCursorWhileScanning),
    // in place of `existingCursor`: reads the stored cursor from the library. Called at most once
    // per import, from any thread.
    std::function<std::optional<ImportCursor>()> readCursor = nullptr;
};

// One conversation with everything that belongs to it, as a streamed import hands it over.
struct ImportedConversation {
    ConversationRecord conversation;
    std::vector<MessageRecord> messages;  // its messages (conversationID == conversation.stableID)
    std::vector<RawSourceBlob> rawBlobs;  // its own blobs (conversationID == conversation.stableID)
    // When present, every line of `rawBlobs` and the raw and metadata JSON of each of `messages`
    // (in this order of messages) already observed for the facts, which then need no parse of them.
    std::optional<FactObservations> observations = std::nullopt;
};

// What a streamed import hands over once its conversations are all given: the rest of the batch.
struct ImportBatchEnd {
    std::vector<RawSourceBlob> rawBlobs;  // blobs of the installation as a whole
    std::optional<ImportCursor> cursor;   // absent: the stored cursor is removed
    std::vector<DiagnosticRecord> diagnostics;
    std::set<std::string> retainedConversationIDs;  // not reread; kept as stored
    // Ids of `rawBlobs` whose content the source vouches is what the import that stored the
    // previous cursor gave: the library then only dates them again, without comparing the content.
    std::set<std::string> blobsAsBefore;
    // For blobs of `blobsAsBefore` given without their content (the source did not read what it
    // vouches is unchanged): reads the content, for a library that no longer holds the row to date.
    // Throws when it cannot, so that such a blob is never stored empty.
    std::map<std::string, std::function<std::string()>> blobContentLoaders;
    // Gives every blob of `blobContentLoaders` its content, for a receiver that stores blobs whole.
    void loadBlobContents() {
        for (RawSourceBlob& blob : rawBlobs) {
            if (auto loader = blobContentLoaders.find(blob.id); loader != blobContentLoaders.end())
                blob.content = loader->second();
        }
        blobContentLoaders.clear();
    }
    // The cursor is the payload of the stored cursor the import started from, as it was read: the
    // library then leaves a stored cursor of that key as it is (its date included).
    bool cursorAsBefore = false;
};

// Receives one installation's import, either whole or streamed. Streamed: `conversation` for each
// conversation (each stable id at most once, messages and blobs with it), then `finish` once;
// whole: `wholeBatch` once. Either way the result equals storing the batch made of the same parts
// (the streamed conversations, messages and blobs in the order given, then the end's blobs),
// provided each message, and each blob naming a streamed conversation, comes with that
// conversation: streamed, a message given with another conversation is dropped, and a blob given
// elsewhere is stored but counts toward no conversation's facts. Calls come from one thread at a
// time and may block while earlier conversations are written, which is what bounds the memory of a
// streamed import. Errors are thrown from the call that meets them.
class ImportBatchSink {
public:
    // Where the messages of a conversation given in pieces go as they are read.
    class MessagePieces {
    public:
        // The next messages of the conversation, in its order; each stable id at most once over all
        // the pieces (a repeat is refused: the message it repeats may be gone).
        virtual void messages(std::vector<MessageRecord> piece) = 0;
        // The same, with what the facts draw from each message's raw and metadata JSON already
        // observed by the reader into `observed` (AnalyticsFactExtractor::observeMessageJSON, the
        // piece's first message at `firstIndex` of the conversation's list), so that JSON it held
        // parsed is not parsed again. The default leaves the observations out.
        virtual void observedMessages(std::vector<MessageRecord> piece,
                                      [[maybe_unused]] std::size_t firstIndex,
                                      [[maybe_unused]] FactObservations observed) {
            messages(std::move(piece));
        }
        // The content of the conversation's blob `blobID`, shown before its messages are read.
        // True when its stored form is made from it now: the blob may then come at the end with its
        // content empty (its lines observed in the conversation's `observations`), so that the
        // reader need not hold it while the messages are stored. The default makes nothing.
        virtual bool blobContentAhead([[maybe_unused]] const std::string& blobID,
                                      [[maybe_unused]] std::string_view content) {
            return false;
        }

    protected:
        ~MessagePieces() = default;
    };
    // Reads one conversation, handing its messages to the pieces as it goes; returns the
    // conversation with its blobs and without messages (its messages those handed over), or nothing
    // when what was read turns out unusable (a file cut short): nothing of it is then stored. Its
    // `observations`, when present, are those of its blobs' lines alone: the messages are observed
    // as they come.
    using PieceReader = std::function<std::optional<ImportedConversation>(MessagePieces& pieces)>;

    virtual ~ImportBatchSink() = default;
    virtual void conversation(ImportedConversation conversation) = 0;
    virtual void finish(ImportBatchEnd end) = 0;
    virtual void wholeBatch(SourceImportBatch batch) = 0;
    // A conversation too large to hold whole, given while it is read: `read` is called once, before
    // this returns, and its messages stored as they come, the conversation `conversationID` ending
    // as `conversation` of it whole would store it, or as it was when `read` gives nothing or
    // throws. The default gathers the pieces and gives `conversation` the whole.
    virtual void conversationInPieces([[maybe_unused]] const std::string& conversationID,
                                      const PieceReader& read) {
        struct Gathered final : MessagePieces {
            std::vector<MessageRecord> all;
            void messages(std::vector<MessageRecord> piece) override {
                all.insert(all.end(), std::make_move_iterator(piece.begin()),
                           std::make_move_iterator(piece.end()));
            }
        } gathered;
        std::optional<ImportedConversation> whole = read(gathered);
        if (!whole) return;
        whole->messages = std::move(gathered.all);
        whole->observations.reset();  // the messages' are not among them
        conversation(std::move(*whole));
    }
};

// One adapter per source. Stateless: all it knows of earlier imports comes from the cursor.
// Operations may block on file and database reads; they are called one at a time on each adapter
// (different adapters may be running side by side).
class ConversationSourceAdapter {
public:
    virtual ~ConversationSourceAdapter() = default;

    // The source this adapter reads; the same on every call.
    virtual SourceKind kind() const = 0;

    // Every store of this source on disk, each with `kind` equal to kind(); empty when the source
    // is absent or switched off. Never fails.
    virtual std::vector<SourceInstallation> discoverInstallations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const = 0;

    // The places discovery looks in now, in the order it tries them, whether anything is there or
    // not: the settings' folder override alone when one is set, else the source's own folders (and
    // files). Empty when the source is switched off (and for an adapter that has no fixed places).
    // Looks at nothing on disk.
    virtual std::vector<std::filesystem::path> searchedLocations(const AppSettingsSnapshot&,
                                                                 const AppRuntimeEnvironment&) const {
        return {};
    }

    // Where new activity of `installation` appears before an import's cursor names it: the files
    // and folders, below its root or wherever the source keeps them, that live sync watches (each
    // as the folder it names, else as its parent folder; a path that is not absolute is passed
    // over). May ask whether a folder exists; reads no file and never throws. None by default: the
    // cursor names all that the source reads.
    virtual std::vector<std::filesystem::path> watchedLocations(const SourceInstallation&,
                                                                const AppRuntimeEnvironment&) const {
        return {};
    }

    // The complete current picture of one installation that discoverInstallations produced.
    // Problems inside a readable store are diagnostics in the batch; throws tolva::Error only
    // when the installation cannot be imported at all.
    virtual SourceImportBatch importBatch(const SourceInstallation& installation,
                                          const SourceImportContext& context) const = 0;

    // Whether the import's first work needs no cursor, so that the library's read of it may overlap
    // that work: the caller then gives `readCursor` instead of `existingCursor`.
    virtual bool readsCursorWhileScanning() const { return false; }

    // The same import handed to `sink`. The default builds the whole batch and gives it at once;
    // an adapter whose stores can be large streams its conversations so that memory stays bounded.
    // Throws like importBatch; the sink's own errors pass through.
    virtual void streamBatch(const SourceInstallation& installation, const SourceImportContext& context,
                             ImportBatchSink& sink) const {
        sink.wholeBatch(importBatch(installation, context));
    }
};

// The events of one connector run, in order; the channel ends normally after `completed` or with
// the run's error.
using WriterEventStream = std::shared_ptr<Channel<WriterEvent>>;

// One connector per command-line tool that a hand-off can launch. The returned stream is live at
// once; failures arrive through it.
class WritableConversationConnector {
public:
    virtual ~WritableConversationConnector() = default;
    virtual ConnectorKind kind() const = 0;
    virtual WriterEventStream continueConversation(const ConversationRecord& conversation,
                                                   const std::string& prompt,
                                                   const AppSettingsSnapshot& settings) const = 0;
    virtual WriterEventStream startConversation(const std::string& prompt,
                                                const std::optional<ComposerSeed>& seed,
                                                const AppSettingsSnapshot& settings) const = 0;
};

}  // namespace tolva
