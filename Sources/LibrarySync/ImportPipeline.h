#pragma once
// The import pipeline: brings what an adapter read into the library. Duplicate conversations and
// messages are merged (ImportBatchNormalizer), every conversation's analytics facts are extracted
// and its messages' raw JSON compressed on the worker pool, and the records are written through the
// library's import writes (TolvaDatabase::writeImport) one chunk of conversations per transaction.
#include <functional>

#include "AppCore/ImportValues.h"
#include "AppCore/SourceAdapter.h"
#include "Persistence/TolvaDatabase.h"

namespace tolva::ImportPipeline {

// Makes the stored data of batch.installation match the batch. The batch is first normalised
// (duplicate conversations and messages merged) and every conversation's analytics facts are
// extracted; then one installation transaction stores the installation (lastSyncAt = now), its
// diagnostics and blobs, and deletes its stored conversations that are neither in the batch nor
// retained; then the conversations are rewritten with their messages, full-text rows and facts,
// one transaction per 50 conversations. The batch's import cursor (or its removal, when the
// batch has none) is stored with the last conversation chunk, so a failure part-way leaves the
// previous cursor and the next import rereads what was not written; a batch without
// conversations stores it in the installation transaction. A message whose conversation is not
// in the batch is not stored. Cost grows with the batch and the installation's conversation
// count, not with the size of the rest of the library. No other operation of the database runs
// until the batch is stored. Throws what the database's writes throw.
void replaceImportBatch(TolvaDatabase& database, const SourceImportBatch& batch);
// The same, consuming the batch: each of its blobs is emptied once stored and its conversation's
// facts drawn, and each message's texts once its rows are made, so that a batch of one large
// conversation is not held whole beside the pages its write makes. The batch is left with its
// records' numbers only.
void replaceImportBatch(TolvaDatabase& database, SourceImportBatch&& batch);

// The same replacement, fed by `produce` through a sink instead of as one batch: `produce` gets a
// sink for `installation` and either streams conversations then finishes, or gives a whole
// batch. Streamed conversations are normalised and have their facts extracted on the worker
// pool as they come, and are written one chunk transaction at a time while later ones are still
// being read, so memory stays bounded whatever the installation's size. The installation row,
// diagnostics, removal of conversations neither given nor retained, installation blobs and the
// cursor follow in one last transaction: on success the library is as replaceImportBatch of the
// same parts would leave it; on failure part-way the chunks written stay and the previous cursor
// with them, so the next import rereads. The database is locked only for each transaction, so
// other operations run between chunks. Throws what `produce` or a write throws, or an Error when
// `produce` returns without finishing.
void streamImportBatch(TolvaDatabase& database, const SourceInstallation& installation,
                       const std::function<void(ImportBatchSink&)>& produce);

}  // namespace tolva::ImportPipeline
