#include "LibrarySync/Internal/StreamedImport.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "AppCore/AnalyticsFactExtractor.h"
#include "AppCore/FactExtraction.h"
#include "LibrarySync/ImportPipeline.h"
#include "LibrarySync/Internal/ImportBatchNormalizer.h"
#include "LibrarySync/Internal/StoredRecordRelease.h"
#include "Platform/Error.h"

namespace tolva {
namespace {

// Reading waits while ImportWrites::kChunksAhead chunks' worth of conversations or one chunk's worth
// of their records are pending. Most conversations are small: held to two chunks by count (a few
// megabytes), the workers ran dry whenever the writer took one.
constexpr std::size_t kChunkSize = ImportWrites::kChunkSize;
constexpr std::size_t kChunkBytes = ImportWrites::kChunkBytes;
constexpr std::size_t kChunksAhead = ImportWrites::kChunksAhead;

std::size_t recordBytes(const ImportedConversation& c) {
    std::size_t bytes = ImportWrites::recordBytes(c.conversation);
    for (const auto& m : c.messages) bytes += ImportWrites::recordBytes(m);
    for (const auto& b : c.rawBlobs) bytes += sizeof(b) + b.content.size();
    return bytes;
}

// A conversation this large takes several times its size while it is read, extracted and
// written, on whichever threads did each step. Their allocators keep what they once held; handed
// back once it is read and again once it is written, what one thread let go of is not held while
// the others take theirs, and it does not add up over the import's few large ones.
constexpr std::size_t kLargeConversationBytes = 8u << 20;
// An end's blob from this size on is compressed ahead (finish).
constexpr std::size_t kEndBlobBytesAhead = 256u << 10;

using StoredRecordRelease::returnFreedMemory;

// A blob's stored form. Once compressed, only that form is written: its text is let go of, not held
// beside the rows made of it.
std::optional<std::string> storedBlobForm(std::string& content) {
    std::optional<std::string> form = ImportWrites::compressedContent(content);
    if (form) StoredRecordRelease::releaseText(content);
    return form;
}

// The pieces of one conversation on their way to its transaction: each is de-duplicated, observed
// for the facts, its raw JSON compressed and its rows written, then let go of; of the messages only
// the count, the first and last (in transcript order, without their JSON) and the facts'
// observations stay for the end.
class StreamedConversationPieces final : public ImportBatchSink::MessagePieces {
public:
    StreamedConversationPieces(TolvaDatabase& database, const std::string& conversationID)
        : database_(database), conversationID_(conversationID) {}

    void writeTo(ConversationPieceWrites& writes) { writes_ = &writes; }

    void messages(std::vector<MessageRecord> piece) override { store(std::move(piece), std::nullopt); }

    void observedMessages(std::vector<MessageRecord> piece, std::size_t firstIndex,
                          FactObservations observed) override {
        // The reader's observations hold for the piece as given, at the place it gave.
        store(std::move(piece), firstIndex == count_ ? std::optional(std::move(observed)) : std::nullopt);
    }

    // Compressed now, a blob's content need not be held while the messages are stored. One whose
    // content would be stored as it is stays with the blob.
    bool blobContentAhead(const std::string& blobID, std::string_view content) override {
        auto form = ImportWrites::compressedContent(content);
        if (!form) return false;
        aheadBlobForms_.insert_or_assign(blobID, std::move(*form));
        return true;
    }

    // The conversation brought in line with its messages, its facts drawn (from `blobLines`, the
    // blobs' lines observed as they were read, when given), and the rest written.
    void finish(const ConversationRecord& given, std::vector<RawSourceBlob>& blobs,
                std::optional<FactObservations> blobLines) {
        // The last text is moved into the preview, not copied: it is not held twice while the
        // conversation's rows are made.
        const ConversationRecord conversation = ImportBatchNormalizer::mergedConversation(
            given, given, count_, first_ ? &*first_ : nullptr, last_ ? &*last_ : nullptr);
        first_.reset();
        last_.reset();
        const std::vector<const RawSourceBlob*> blobAddresses = FactExtraction::recordAddresses(blobs);
        if (blobLines) blobLines->absorb(std::move(observed_));
        const std::vector<AnalyticsFact> facts =
            blobLines
                ? AnalyticsFactExtractor::extractFacts(conversation, std::vector<const RawSourceBlob*>{},
                                                       std::move(*blobLines))
                : AnalyticsFactExtractor::extractFacts(conversation, blobAddresses, std::move(observed_));
        std::vector<std::optional<std::string>> blobForms;
        std::vector<const std::optional<std::string>*> blobFormAddresses;
        blobForms.reserve(blobs.size());
        for (RawSourceBlob& blob : blobs) {
            const auto ahead = aheadBlobForms_.find(blob.id);
            if (ahead != aheadBlobForms_.end() && blob.content.empty()) {
                if (!blobLines)
                    throw std::logic_error("The blob " + blob.id +
                                           " came without its content or its lines observed.");
                blobFormAddresses.push_back(&blobForms.emplace_back(std::move(ahead->second)));
            } else {
                blobFormAddresses.push_back(&blobForms.emplace_back(storedBlobForm(blob.content)));
            }
        }
        // The preview's row and its full-text row come with copies SQLite makes of the text: what
        // reading and storing the messages let go of is handed back first, not held beside them.
        returnFreedMemory();
        writes_->finish(conversation, facts, blobAddresses, blobFormAddresses);
    }

private:
    // Each piece is de-duplicated, observed for the facts (by the reader, when `observed` is given),
    // its raw JSON compressed and its rows written, then let go of.
    void store(std::vector<MessageRecord> piece, std::optional<FactObservations> observed) {
        // Only the conversation's own messages are stored with it, as in a whole conversation.
        const std::size_t given = piece.size();
        piece.erase(
            std::remove_if(piece.begin(), piece.end(),
                           [&](const MessageRecord& m) { return m.conversationID != conversationID_; }),
            piece.end());
        ImportBatchNormalizer::normalizeMessages(piece);
        std::vector<const MessageRecord*> records;
        records.reserve(piece.size());
        for (const MessageRecord& message : piece) records.push_back(&message);
        keepFirstAndLast(piece);
        if (observed && piece.size() == given) {
            observed_.absorb(std::move(*observed));
            observed_.addMessages(records);
        } else {
            AnalyticsFactExtractor::observeMessages(records, count_, observed_);
        }
        count_ += piece.size();
        std::vector<std::optional<std::string>> forms;
        forms.reserve(piece.size());
        for (MessageRecord& message : piece) {
            forms.push_back(message.rawJSON ? database_.compressedRawJSON(*message.rawJSON) : std::nullopt);
            // Once compressed, only that form is written: the text is let go of before the rows are
            // made of the message (the raw JSON stays given, as the form's text).
            if (forms.back()) StoredRecordRelease::releaseText(*message.rawJSON);
        }
        // A piece of long texts: what reading it let go of (the file, the parsed lines, the raw JSON)
        // is handed back before SQLite makes its copies of them.
        std::size_t textBytes = 0;
        for (const MessageRecord& message : piece) textBytes += message.text.size();
        if (textBytes >= kLargeConversationBytes) returnFreedMemory();
        std::vector<const std::optional<std::string>*> formAddresses;
        formAddresses.reserve(forms.size());
        for (const auto& form : forms) formAddresses.push_back(&form);
        writes_->appendMessages(records, formAddresses, [&](std::size_t i) {
            // The last message's text, which the preview may take, goes to it once stored.
            if (lastTextFrom_ == &piece[i]) last_->text = std::move(piece[i].text);
            StoredRecordRelease::releaseMessage(piece[i], &forms[i]);
        });
        lastTextFrom_ = nullptr;
    }

    // The piece's first and last messages in transcript order, each copied once and only when it
    // comes before (after) those of the pieces before it.
    void keepFirstAndLast(const std::vector<MessageRecord>& piece) {
        if (piece.empty()) return;
        const auto earlier = [](const MessageRecord& a, const MessageRecord& b) {
            return ImportBatchNormalizer::isEarlierMessage(a, b);
        };
        const MessageRecord& first = *std::min_element(piece.begin(), piece.end(), earlier);
        const MessageRecord& last = *std::max_element(piece.begin(), piece.end(), earlier);
        if (!first_ || earlier(first, *first_)) first_ = outline(first);
        if (!last_ || earlier(*last_, last)) {
            last_ = outline(last);
            lastTextFrom_ = &last;
        }
    }

    // What the conversation's record takes from a message: its place and date. The last one's text
    // is moved to it once its rows are made, not copied before.
    static MessageRecord outline(const MessageRecord& message) {
        MessageRecord copy;
        copy.stableID = message.stableID;
        copy.ordinal = message.ordinal;
        copy.createdAt = message.createdAt;
        return copy;
    }

    TolvaDatabase& database_;
    const std::string& conversationID_;
    ConversationPieceWrites* writes_ = nullptr;
    std::size_t count_ = 0;
    std::optional<MessageRecord> first_, last_;
    std::map<std::string, std::string> aheadBlobForms_;  // by blob id: forms made before the messages
    const MessageRecord* lastTextFrom_ = nullptr;        // in the piece being stored: the text last_ takes
    FactObservations observed_;
};

}  // namespace

StreamedImport::StreamedImport(TolvaDatabase& database, SourceInstallation installation)
    : database_(database), installation_(std::move(installation)) {
    writing_ = std::thread([this] { writeChunks(); });
}

StreamedImport::~StreamedImport() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    writing_.join();
    extraction_.wait();
    releasing_.wait();
}

template <class Condition>
void StreamedImport::awaitWriting(Condition done) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failure_ || done(); });
    if (failure_) std::rethrow_exception(failure_);
}

void StreamedImport::requireOpen() const {
    if (finished_) throw std::logic_error("The import was already finished.");
}

void StreamedImport::requireFinished() const {
    if (!finished_) throw Error("The import of " + installation_.displayName + " ended without finishing.");
}

void StreamedImport::conversation(ImportedConversation conversation) {
    requireOpen();
    const std::string& id = conversation.conversation.stableID;
    if (!receivedIDs_.insert(id).second) {
        throw Error("The import of " + installation_.displayName + " gave the conversation " + id +
                    " twice.");
    }
    // Only a conversation's own messages are stored with it; blobs that belong elsewhere are kept
    // for the end, where a whole batch would have written them too.
    auto& messages = conversation.messages;
    const std::size_t given = messages.size();
    messages.erase(std::remove_if(messages.begin(), messages.end(),
                                  [&](const MessageRecord& m) { return m.conversationID != id; }),
                   messages.end());
    auto& blobs = conversation.rawBlobs;
    auto stray = std::stable_partition(blobs.begin(), blobs.end(),
                                       [&](const RawSourceBlob& b) { return b.conversationID == id; });
    const bool strayBlobs = stray != blobs.end();
    std::move(stray, blobs.end(), std::back_inserter(strayBlobs_));
    blobs.erase(stray, blobs.end());
    ImportBatchNormalizer::normalizeMessages(messages);
    // Observations made while reading hold for the messages and blobs as given; once some of them
    // went, the facts are drawn from the records instead.
    if (messages.size() != given || strayBlobs) conversation.observations.reset();

    ++received_;
    const bool large = admit(std::move(conversation)) >= kLargeConversationBytes;
    // What reading it took besides its records, handed back on the pool: a trim takes a few hundred
    // milliseconds, during which this thread would admit nothing and the writer could run dry.
    if (large) StoredRecordRelease::returnFreedMemoryBeside();
    awaitWriting([&] {
        return pending_.size() < kChunksAhead * kChunkSize && pendingBytes_ + releasingBytes_ < kChunkBytes;
    });
}

std::size_t StreamedImport::admit(ImportedConversation conversation) {
    // Every conversation is brought in line with its messages, as a whole batch's are.
    conversation.conversation = ImportBatchNormalizer::mergedConversation(
        conversation.conversation, conversation.conversation, conversation.messages);
    std::unique_lock lock(mutex_);
    Pending& pending = pending_.emplace_back();
    lock.unlock();
    pending.records = std::move(conversation);
    pending.bytes = recordBytes(pending.records);
    for (const auto& message : pending.records.messages) pending.messages.push_back(&message);
    for (const auto& blob : pending.records.rawBlobs) pending.blobs.push_back(&blob);
    pending.rawJSONForms.resize(pending.records.messages.size());
    pending.blobForms.resize(pending.records.rawBlobs.size());
    if (pending.bytes >= kLargeConversationBytes && pending.records.observations) {
        extractInSlices(pending);
    } else {
        pending.extracted.push_back(extraction_.run([&pending, &database = database_] {
            drawFacts(pending);
            storeRawJSONForms(database, pending, 0, pending.records.messages.size());
            for (std::size_t i = 0; i < pending.blobForms.size(); ++i) storeBlobForm(pending, i);
            if (pending.bytes >= kLargeConversationBytes) returnFreedMemory();
        }));
    }
    lock.lock();
    const std::size_t bytes = pending.bytes;
    pendingBytes_ += bytes;
    ++admitted_;
    lock.unlock();
    changed_.notify_all();
    return bytes;
}

// A large conversation's compression is most of its extraction: left to one task, the writer would
// wait for it alone while the rest of the pool has nothing to do. Its facts, drawn from what reading
// observed, are quick and drawn here; its raw JSON is compressed in slices and each blob on its own,
// side by side. The blobs go first, before the facts are drawn: a transcript of tens of megabytes
// is the longest task, and the writer, whose turn such a conversation soon is, waited for it after
// the facts (20–30 ms) or after the slices. Drawing the facts from the observations reads no blob.
void StreamedImport::extractInSlices(Pending& pending) {
    constexpr std::size_t kSliceBytes = 1u << 20;
    for (std::size_t i = 0; i < pending.blobForms.size(); ++i)
        pending.extracted.push_back(extraction_.run([&pending, i] { storeBlobForm(pending, i); }));
    drawFacts(pending);
    const std::vector<MessageRecord>& messages = pending.records.messages;
    for (std::size_t begin = 0, end = 0; begin < messages.size(); begin = end) {
        for (std::size_t bytes = 0; end < messages.size() && bytes < kSliceBytes; ++end)
            bytes += messages[end].rawJSON ? messages[end].rawJSON->size() : 0;
        pending.extracted.push_back(extraction_.run([&pending, begin, end, &database = database_] {
            storeRawJSONForms(database, pending, begin, end);
        }));
    }
}

void StreamedImport::drawFacts(Pending& pending) {
    auto& observations = pending.records.observations;
    pending.facts = observations
                        ? AnalyticsFactExtractor::extractFacts(pending.records.conversation, pending.messages,
                                                               std::move(*observations))
                        : AnalyticsFactExtractor::extractFacts(pending.records.conversation, pending.messages,
                                                               pending.blobs);
    observations.reset();
}

void StreamedImport::storeRawJSONForms(TolvaDatabase& database, Pending& pending, std::size_t begin,
                                       std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        auto& rawJSON = pending.records.messages[i].rawJSON;
        if (!rawJSON) continue;
        pending.rawJSONForms[i] = database.compressedRawJSON(*rawJSON);
        // Stored in its compressed form, the text itself is not read again: only its presence.
        if (pending.rawJSONForms[i]) std::string().swap(*rawJSON);
    }
}

void StreamedImport::storeBlobForm(Pending& pending, std::size_t index) {
    pending.blobForms[index] = storedBlobForm(pending.records.rawBlobs[index].content);
}

void StreamedImport::writeChunks() {
    for (;;) {
        std::vector<Pending*> chunk;
        {
            std::unique_lock lock(mutex_);
            // Only conversations whose admission is complete are written; the adapter's thread
            // may be filling the next element meanwhile.
            changed_.wait(lock, [&] {
                return stopping_ || closing_ || (flushing_ && admitted_ > 0) || admitted_ >= kChunkSize ||
                       pendingBytes_ >= kChunkBytes;
            });
            if (stopping_ || admitted_ == 0) return;
            std::size_t bytes = 0;
            while (chunk.size() < admitted_ && chunk.size() < kChunkSize &&
                   (chunk.empty() || bytes < kChunkBytes)) {
                chunk.push_back(&pending_[chunk.size()]);
                bytes += chunk.back()->bytes;
            }
        }
        try {
            writeChunk(chunk);
        } catch (...) {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            changed_.notify_all();
            return;
        }
        auto written = std::make_shared<std::vector<Pending>>();
        std::size_t writtenBytes = 0;
        {
            std::lock_guard lock(mutex_);
            written->reserve(chunk.size());
            for (std::size_t i = 0; i < chunk.size(); ++i) {
                writtenBytes += pending_.front().bytes;
                written->push_back(std::move(pending_.front()));
                pending_.pop_front();
            }
            pendingBytes_ -= writtenBytes;
            releasingBytes_ += writtenBytes;
            admitted_ -= chunk.size();
        }
        changed_.notify_all();
        release(std::move(written), writtenBytes);
    }
}

// The workers allocated the records, and a thread freeing what another allocated waits for the
// lock of that thread's heap, which the workers take often while they read: freed by the writer,
// whose time bounds a first import, the thousands of small texts of each chunk kept it waiting for
// those locks. They are freed on the pool instead, ahead of its other work, and count against the
// bound on what reading holds until they are; what the allocators then keep is handed back after a
// large conversation, and when the process holds much (StoredRecordRelease::holdsMuchMemory).
void StreamedImport::release(std::shared_ptr<std::vector<Pending>> written, std::size_t bytes) {
    const bool large = std::any_of(written->begin(), written->end(),
                                   [](const Pending& p) { return p.bytes >= kLargeConversationBytes; });
    releasing_.runFirst([this, written = std::move(written), bytes, large] {
        written->clear();
        bool check = false;
        {
            std::lock_guard lock(mutex_);
            releasingBytes_ -= bytes;
            releasedSinceCheck_ += bytes;
            if (releasedSinceCheck_ >= StoredRecordRelease::kFreedBytesBetweenChecks) {
                releasedSinceCheck_ = 0;
                check = true;
            }
        }
        changed_.notify_all();
        if (large || (check && StoredRecordRelease::holdsMuchMemory())) returnFreedMemory();
    });
}

void StreamedImport::writeChunk(const std::vector<Pending*>& conversations) {
    ImportChunk chunk;
    chunk.installationID = &installation_.id;
    // Each message of the chunk: its conversation and its place there.
    std::vector<std::pair<Pending*, std::size_t>> messageOrigins;
    for (Pending* each : conversations) {
        Pending& pending = *each;
        for (auto& extracted : pending.extracted) extracted.get();
        const ImportedConversation& records = pending.records;
        chunk.conversations.push_back(&records.conversation);
        chunk.facts.push_back(&pending.facts);
        chunk.messages.insert(chunk.messages.end(), pending.messages.begin(), pending.messages.end());
        for (std::size_t j = 0; j < pending.messages.size(); ++j) {
            messageOrigins.emplace_back(each, j);
            chunk.givenTexts.push_back(&pending.records.messages[j].text);
        }
        for (const auto& form : pending.rawJSONForms) chunk.rawJSONForms.push_back(&form);
        for (const auto& form : pending.blobForms) chunk.blobForms.push_back(&form);
        if (!records.rawBlobs.empty()) chunk.blobConversations.push_back(&records.conversation.stableID);
        chunk.blobs.insert(chunk.blobs.end(), pending.blobs.begin(), pending.blobs.end());
    }
    StoredRecordRelease::ReleasedRoom released;
    chunk.messageStored = [&](std::size_t k) {
        auto [pending, j] = messageOrigins[k];
        // A large conversation's texts go as each is stored, not held beside the pages made of them;
        // the rest go with their conversation once the chunk is written (release). In a first import
        // the text itself went to the full-text index.
        if (pending->bytes < kLargeConversationBytes) return;
        released.add(StoredRecordRelease::releaseMessageTexts(pending->records.messages[j],
                                                              &pending->rawJSONForms[j]));
    };
    writeInTurn([&](ImportWrites& writes) { writes.writeChunk(chunk); });
    for (const Pending* pending : conversations) {
        const ImportedConversation& records = pending->records;
        writtenConversations_.insert(records.conversation.stableID);
        for (const auto& blob : records.rawBlobs) writtenBlobs_.insert(blob.id);
    }
}

void StreamedImport::writeInTurn(const std::function<void(ImportWrites&)>& write) {
    database_.writeImport([&](ImportWrites& writes) {
        if (!begun_) writes.beginInstallation(installation_.id);
        begun_ = true;
        write(writes);
    });
}

void StreamedImport::finish(ImportBatchEnd end) {
    requireOpen();
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (!strayBlobs_.empty()) {
        end.rawBlobs.insert(end.rawBlobs.begin(), std::make_move_iterator(strayBlobs_.begin()),
                            std::make_move_iterator(strayBlobs_.end()));
    }
    // The end's large blobs to be stored anew (a prompt history of megabytes) are compressed on the
    // pool while the last chunks are written, not after them on the writer's turn.
    std::vector<std::optional<std::string>> blobForms(end.rawBlobs.size());
    std::vector<std::future<void>> compressed;
    TaskGroup compression;  // after what its tasks read and write, so it waits for them before they go
    for (std::size_t i = 0; i < end.rawBlobs.size(); ++i) {
        const RawSourceBlob& blob = end.rawBlobs[i];
        if (blob.content.size() >= kEndBlobBytesAhead && !end.blobsAsBefore.count(blob.id))
            compressed.push_back(compression.run(
                [&form = blobForms[i], &blob] { form = ImportWrites::compressedContent(blob.content); }));
    }
    awaitWriting([&] { return pending_.empty(); });
    for (auto& each : compressed) each.get();
    writeInTurn([&](ImportWrites& writes) {
        writes.finishInstallation(installation_, end, writtenConversations_, writtenBlobs_, blobForms);
    });
    finished_ = true;
}

void StreamedImport::writePending() {
    std::unique_lock lock(mutex_);
    flushing_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return failure_ || pending_.empty(); });
    flushing_ = false;
    if (failure_) std::rethrow_exception(failure_);
}

void StreamedImport::conversationInPieces(const std::string& conversationID, const PieceReader& read) {
    requireOpen();
    if (!receivedIDs_.insert(conversationID).second) {
        throw Error("The import of " + installation_.displayName + " gave the conversation " +
                    conversationID + " twice.");
    }
    ++received_;
    writePending();  // the conversations given before it are stored before it, as a whole batch's
    StreamedConversationPieces pieces(database_, conversationID);
    std::vector<RawSourceBlob> blobs;
    writeInTurn([&](ImportWrites& writes) {
        const bool stored = writes.writeConversationInPieces(
            installation_.id, conversationID, [&](ConversationPieceWrites& out) {
                pieces.writeTo(out);
                std::optional<ImportedConversation> given = read(pieces);
                if (!given) return;
                ImportedConversation& whole = *given;
                if (whole.conversation.stableID != conversationID || !whole.messages.empty()) {
                    throw std::logic_error("The conversation " + conversationID +
                                           " given in pieces ended as another, or with messages of its own.");
                }
                // Blobs that belong elsewhere are kept for the end, as conversation() keeps them.
                auto stray = std::stable_partition(
                    whole.rawBlobs.begin(), whole.rawBlobs.end(),
                    [&](const RawSourceBlob& b) { return b.conversationID == conversationID; });
                std::move(stray, whole.rawBlobs.end(), std::back_inserter(strayBlobs_));
                whole.rawBlobs.erase(stray, whole.rawBlobs.end());
                pieces.finish(whole.conversation, whole.rawBlobs, std::move(whole.observations));
                blobs = std::move(whole.rawBlobs);
            });
        if (!stored) return;
        writtenConversations_.insert(conversationID);
        for (const auto& blob : blobs) writtenBlobs_.insert(blob.id);
    });
    returnFreedMemory();  // what reading it took: the pieces are let go of, the file with them
}

void StreamedImport::wholeBatch(SourceImportBatch batch) {
    requireOpen();
    if (received_ > 0) throw std::logic_error("A whole batch cannot follow streamed conversations.");
    std::size_t bytes = 0;
    for (const auto& message : batch.messages) bytes += ImportWrites::recordBytes(message);
    if (bytes >= kLargeConversationBytes) returnFreedMemory();  // what reading the batch took
    ImportPipeline::replaceImportBatch(database_, std::move(batch));
    finished_ = true;
}

}  // namespace tolva
