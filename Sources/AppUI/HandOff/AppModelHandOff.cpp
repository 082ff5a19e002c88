// Sending the composer's prompt to a command-line tool: continuing the displayed conversation in
// its own tool, or a seeded hand-off to another one; the tool's output streamed into the window;
// afterwards the conversation it produced found, linked and selected.
#include <QCoreApplication>
#include <QPointer>
#include <QUuid>
#include <cmath>

#include "AppCore/TranscriptSeedBuilder.h"
#include "AppUI/AppModel.h"
#include "AppUI/Library/ModelWork.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

constexpr const char* kRepliesDisabled = "Conversation replies are currently disabled.";
constexpr const char* kStandardErrorPrefix = "[stderr] ";

// Some tools store times in whole seconds: a conversation stamped within the second the run began
// in counts as updated after the start.
bool updatedSince(Date updatedAt, Date start) { return updatedAt >= std::floor(start); }

// Runs `action` on the model on the GUI thread, in the order of the calls, unless the model is
// gone by then. Callable from any thread.
template <class Action>
void postToModel(const QPointer<AppModel>& model, Action action) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, action = std::move(action)]() mutable {
            if (model) action(*model);
        },
        Qt::QueuedConnection);
}

std::string newLinkID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

}  // namespace

// One run of a tool: what was asked, what was launched, and the result the tool reported.
struct AppModel::SendRun {
    std::string prompt;
    std::optional<ComposerSeed> seed = std::nullopt;
    std::optional<ConversationRecord> source = std::nullopt;  // none for a standalone send
    std::optional<ConnectorKind> connector =
        std::nullopt;  // given for a standalone send; else the chosen one
    ConnectorKind launched = ConnectorKind::codex;
    Date startedAt = 0;
    std::optional<ConnectorExecutionResult> result = std::nullopt;

    bool standalone() const { return !source; }
};

// What the library lookups after a run found: the conversation to select, or why they failed.
struct AppModel::SendOutcome {
    std::optional<std::string> selection;
    std::optional<std::string> error;
};

bool AppModel::shouldContinueConversation(const ConversationRecord& conversation,
                                          ConnectorKind connector) const {
    return conversation.isWritable && sourceKind(connector) == conversation.sourceKind;
}

void AppModel::setComposerText(const QString& text) {
    composerText_ = text.toStdString();
    emit composerTextChanged();
}

void AppModel::setSeedPreflightText(const QString& text) {
    seedPreflightText_ = text.toStdString();
    emit seedPreflightChanged();
}

void AppModel::rejectSendBecauseReadOnly() {
    showSeedPreflight_ = false;
    pendingSeed_.reset();
    emit seedPreflightChanged();
    writerStatus_.clear();
    setWriterError(kRepliesDisabled);
}

void AppModel::beginSend() {
    if (!conversationDetail_) return;
    std::string prompt = text::trimmed(composerText_);
    if (prompt.empty()) return;
    if (!settings_->conversationRepliesEnabled()) return rejectSendBecauseReadOnly();
    const ConnectorKind kind = selectedConnectorKind_;
    const ConversationRecord& source = conversationDetail_->conversation;
    if (shouldContinueConversation(source, kind))
        return runSend({.prompt = std::move(prompt), .source = source});

    auto work = [source, messages = conversationDetail_->messages, kind, prompt,
                 budget = settingsStore_->snapshot().seedContextCharacterBudget] {
        return TranscriptSeedBuilder::buildSeed(source, messages, kind, prompt, budget);
    };
    modelwork::inBackground(*services_.tasks, this, std::move(work), [this](ComposerSeed seed) {
        // The user has moved on to another conversation (shown, or selected and still loading):
        // the seed is dropped.
        const std::string& source = seed.sourceConversation.stableID;
        if (!conversationDetail_ || conversationDetail_->conversation.stableID != source ||
            selectedConversationID_ != source) {
            return;
        }
        seedPreflightText_ = seed.preamble;
        pendingSeed_ = std::move(seed);
        showSeedPreflight_ = true;
        emit seedPreflightChanged();
    });
}

void AppModel::confirmSeedPreflight() {
    if (!pendingSeed_ || !conversationDetail_) return;
    if (!settings_->conversationRepliesEnabled()) return rejectSendBecauseReadOnly();
    ComposerSeed seed = *pendingSeed_;
    seed.preamble = seedPreflightText_;
    showSeedPreflight_ = false;
    emit seedPreflightChanged();
    runSend({.prompt = composerText_, .seed = std::move(seed), .source = conversationDetail_->conversation});
}

void AppModel::cancelSeedPreflight() {
    showSeedPreflight_ = false;
    pendingSeed_.reset();
    emit seedPreflightChanged();
}

void AppModel::beginStandaloneSend() {
    std::string prompt = text::trimmed(composerText_);
    if (prompt.empty()) return;
    if (!settings_->conversationRepliesEnabled()) return rejectSendBecauseReadOnly();
    runSend({.prompt = std::move(prompt), .connector = selectedConnectorKind_});
}

// Launches the tool and reads its events on a worker; each event, then the end of the stream,
// reaches the GUI thread in order.
void AppModel::runSend(SendRun plan) {
    if (!settings_->conversationRepliesEnabled()) return rejectSendBecauseReadOnly();
    writerOutput_.clear();
    writerError_.reset();
    writerStatus_ = "Sending…";
    isSending_ = true;
    emit writerStateChanged();

    auto run = std::make_shared<SendRun>(std::move(plan));
    run->launched = run->connector.value_or(selectedConnectorKind_);
    run->startedAt = services_.wallClock->now();
    const WritableConversationConnector& connector = services_.connectorRegistry->connector(run->launched);
    const AppSettingsSnapshot& settings = settingsStore_->snapshot();
    WriterEventStream stream =
        !run->seed && run->source && shouldContinueConversation(*run->source, run->launched)
            ? connector.continueConversation(*run->source, run->prompt, settings)
            : connector.startConversation(run->prompt, run->seed, settings);
    std::erase_if(runningStreams_, [](const auto& running) { return running.expired(); });
    runningStreams_.push_back(stream);
    QPointer<AppModel> self(this);
    services_.tasks->run(
        this,
        [self, stream, run] {
            try {
                while (std::optional<WriterEvent> event = stream->receive()) {
                    postToModel(self, [run, event = std::move(*event)](AppModel& model) mutable {
                        if (event.kind == WriterEvent::Case::completed) run->result = event.result;
                        model.receiveWriterEvent(std::move(event));
                    });
                }
                postToModel(self, [run](AppModel& model) { model.finishSendAfterStream(run, run->result); });
            } catch (const std::exception& failure) {
                postToModel(self, [run, error = std::string(failure.what())](AppModel& model) {
                    model.failSend(run, error);
                });
            }
        },
        [] {});
}

void AppModel::receiveWriterEvent(WriterEvent event) {
    switch (event.kind) {
        case WriterEvent::Case::started:
            setWriterStatus(std::move(event.text));
            break;
        case WriterEvent::Case::stdOut:
        case WriterEvent::Case::stdErr:
            if (!writerOutput_.empty()) writerOutput_ += '\n';
            if (event.kind == WriterEvent::Case::stdErr) writerOutput_ += kStandardErrorPrefix;
            writerOutput_ += event.text;
            publishWriterOutputOnce();
            break;
        case WriterEvent::Case::completed:
            setWriterStatus("Completed");
            break;
    }
}

// Lines arrive faster than a view can lay the whole output out again: the output is published at
// most once per turn of the event loop, after every line that arrived in it.
void AppModel::publishWriterOutputOnce() {
    if (writerOutputPublicationPending_) return;
    writerOutputPublicationPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            writerOutputPublicationPending_ = false;
            emit writerStateChanged();
        },
        Qt::QueuedConnection);
}

// After a normal end: the composer empties, and once a refresh that began after the run has ended,
// the conversation the tool wrote is looked up with the connector that was launched.
void AppModel::finishSendAfterStream(std::shared_ptr<SendRun> run,
                                     std::optional<ConnectorExecutionResult> result) {
    composerText_.clear();
    emit composerTextChanged();
    if (run->standalone() && standaloneConversationDraft_) {
        standaloneConversationDraft_.reset();
        emit standaloneConversationDraftChanged();
    }
    QPointer<AppModel> self(this);
    refreshAll([self, run, result = std::move(result)] {
        if (!self) return;
        if (!result || !self->database_) return self->endSend(*run);
        auto work = [database = self->database_, clock = self->services_.wallClock, run, result] {
            SendOutcome outcome;
            try {
                const SourceKind kind = sourceKind(run->launched);
                std::optional<ConversationRecord> found;
                if (result->threadHint) {
                    found = database->read(
                        [&](LibraryReader& r) { return r.conversation(*result->threadHint, kind); });
                }
                if (!found) {
                    // The tool's newest conversation, but only one it can have written in this run.
                    auto recent =
                        database->read([&](LibraryReader& r) { return r.mostRecentConversation(kind); });
                    if (recent && updatedSince(recent->updatedAt, run->startedAt)) found = std::move(recent);
                }
                if (run->standalone()) {
                    if (found) outcome.selection = found->stableID;
                } else if (found && found->stableID != run->source->stableID) {
                    database->saveConversationLink({newLinkID(), run->source->stableID, found->stableID,
                                                    run->launched, ConversationLinkKind::linkedSpawn,
                                                    clock->now()});
                    outcome.selection = found->stableID;
                } else if (auto own = database->read([&](LibraryReader& r) {
                               return r.conversation(run->source->sourceConversationID,
                                                     run->source->sourceKind);
                           })) {
                    outcome.selection = own->stableID;
                }
            } catch (const std::exception& failure) {
                outcome.error = failure.what();
            }
            return outcome;
        };
        modelwork::inBackground(
            *self->services_.tasks, self, std::move(work),
            [self, run](SendOutcome outcome) { self->selectProducedConversation(run, std::move(outcome)); });
    });
}

// Sets the selection directly: the view mode, a draft and the connector stay as they are.
void AppModel::selectProducedConversation(std::shared_ptr<SendRun> run, SendOutcome outcome) {
    if (outcome.error) return failSend(run, *outcome.error);
    if (!outcome.selection) {
        if (run->standalone()) clearSelection();
        return endSend(*run);
    }
    selectedConversationID_ = outcome.selection;
    emit selectionChanged();
    readDetail(*outcome.selection, [this, run](DetailRead read) {
        if (read.outcome == DetailRead::failed) return failSend(run, read.error);
        endSend(*run);
    });
}

void AppModel::failSend(std::shared_ptr<SendRun> run, const std::string& error) {
    writerStatus_ = "Failed";
    setWriterError(error);
    endSend(*run);
}

void AppModel::endSend(const SendRun& run) {
    isSending_ = false;
    emit writerStateChanged();
    if (run.standalone()) return;
    pendingSeed_.reset();
    emit seedPreflightChanged();
}

}  // namespace tolva
