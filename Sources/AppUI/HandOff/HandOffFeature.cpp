// Sending the composer's prompt to a command-line tool: continuing the displayed conversation in
// its own tool, or a seeded hand-off to another one; the tool's output streamed into the window;
// afterwards the conversation it produced found, linked and selected.
#include "AppUI/HandOff/HandOffFeature.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUuid>
#include <cmath>
#include <utility>

#include "AppCore/AppIdentity.h"
#include "AppCore/EnumText.h"
#include "AppCore/TranscriptSeedBuilder.h"
#include "AppUI/Library/ModelWork.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

constexpr const char* kRepliesDisabled = "Conversation replies are currently disabled.";
constexpr const char* kStandardErrorPrefix = "[stderr] ";

// Some tools store times in whole seconds: a conversation stamped within the second the run began
// in counts as updated after the start.
bool updatedSince(Date updatedAt, Date start) { return updatedAt >= std::floor(start); }

// Runs `action` on the feature on the GUI thread, in the order of the calls, unless the feature is
// gone by then. Callable from any thread.
template <class Action>
void postToModel(const QPointer<HandOffFeature>& model, Action action) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, action = std::move(action)]() mutable {
            if (model) action(*model);
        },
        Qt::QueuedConnection);
}

std::string newLinkID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

}  // namespace

// One run of a tool: what was asked, from which composer, what was launched, and the result the
// tool reported.
struct HandOffFeature::SendRun {
    std::string prompt;
    std::string composerKey = {};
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
struct HandOffFeature::SendOutcome {
    std::optional<std::string> selection;
    std::optional<std::string> error;
};

HandOffFeature::HandOffFeature(HandOffServices services, LibraryFeature& library,
                               const SettingsFeature& settings, WindowStatus& status, QObject* parent)
    : QObject(parent),
      selectedConnectorKind_(services.settingsStore->snapshot().lastUsedConnector),
      services_(std::move(services)),
      library_(library),
      settings_(settings),
      status_(status) {
    // Another conversation shown, or the standalone draft opened or closed: another composer.
    connect(&library_, &LibraryFeature::conversationDetailChanged, this, &HandOffFeature::composerChanged);
    connect(&library_, &LibraryFeature::standaloneConversationDraftChanged, this,
            &HandOffFeature::composerChanged);
}

HandOffFeature::~HandOffFeature() {
    for (const auto& running : runningStreams_) {
        if (auto stream = running.lock()) stream->finish();  // its reader ends; the tool runs on
    }
}

void HandOffFeature::followLastUsedConnector(ConnectorKind kind) {
    selectedConnectorKind_ = kind;
    emit selectedConnectorKindChanged();
}

// A writable conversation of a tool that has a connector brings that connector; any other the
// last used one. The settings are not changed. Only a conversation newly shown brings its
// connector: the same one read again (a reload, the window made active again) keeps the tool it
// brought or the person picked for it since.
void HandOffFeature::syncConnectorSelectionFromConversation() {
    if (!library_.conversationDetail()) return;
    const ConversationRecord& conversation = library_.conversationDetail()->conversation;
    if (std::exchange(connectorChosenForID_, conversation.stableID) == conversation.stableID) return;
    auto connector = connectorKind(conversation.sourceKind);
    selectedConnectorKind_ = conversation.isWritable && connector
                                 ? *connector
                                 : services_.settingsStore->snapshot().lastUsedConnector;
    emit selectedConnectorKindChanged();
}

void HandOffFeature::updateSelectedConnector(ConnectorKind kind) {
    selectedConnectorKind_ = kind;
    if (library_.conversationDetail())
        connectorChosenForID_ = library_.conversationDetail()->conversation.stableID;
    emit selectedConnectorKindChanged();
    services_.settingsStore->update(
        [kind](AppSettingsSnapshot& settings) { settings.lastUsedConnector = kind; });
}

void HandOffFeature::updateSelectedConnector(const QString& kind) {
    if (auto connector = enumFromRaw<ConnectorKind>(kind.toStdString())) updateSelectedConnector(*connector);
}

std::string HandOffFeature::composerKey() const {
    if (library_.standaloneConversationDraft() || !library_.conversationDetail()) return {};
    return library_.conversationDetail()->conversation.stableID;
}

const HandOffFeature::Composer& HandOffFeature::composer() const {
    static const Composer empty;
    const auto found = composers_.find(composerKey());
    return found == composers_.end() ? empty : found->second;
}

void HandOffFeature::changeComposer(const std::string& key, const std::function<void(Composer&)>& change) {
    Composer& composer = composers_[key];
    const Composer before = composer;
    change(composer);
    const bool changed = composer != before;
    if (composer == Composer{}) composers_.erase(key);
    if (changed && key == composerKey()) emit composerChanged();
}

void HandOffFeature::clearComposer() {
    changeComposer({}, [](Composer& composer) { composer.text.clear(); });
}

bool HandOffFeature::shouldContinueConversation(const ConversationRecord& conversation,
                                                ConnectorKind connector) const {
    return conversation.isWritable && sourceKind(connector) == conversation.sourceKind;
}

void HandOffFeature::setComposerText(const QString& text) {
    changeComposer(composerKey(), [&](Composer& composer) { composer.text = text.toStdString(); });
}

void HandOffFeature::setSeedPreflightText(const QString& text) {
    seedPreflightText_ = text.toStdString();
    emit seedPreflightChanged();
}

void HandOffFeature::rejectSendBecauseReadOnly() {
    showSeedPreflight_ = false;
    pendingSeed_.reset();
    emit seedPreflightChanged();
    status_.setWriterErrorWithStatus("", kRepliesDisabled);
    changeComposer(composerKey(), [](Composer& composer) {
        composer.status.clear();
        composer.error = kRepliesDisabled;
    });
}

void HandOffFeature::beginSend() {
    if (!library_.conversationDetail()) return;
    std::string prompt = text::trimmed(composerText());
    if (prompt.empty()) return;
    if (!settings_.conversationRepliesEnabled()) return rejectSendBecauseReadOnly();
    const ConnectorKind kind = selectedConnectorKind_;
    const ConversationRecord& source = library_.conversationDetail()->conversation;
    if (shouldContinueConversation(source, kind))
        return runSend({.prompt = std::move(prompt), .source = source});

    auto work = [source, messages = library_.conversationDetail()->messages, kind, prompt,
                 budget = services_.settingsStore->snapshot().seedContextCharacterBudget] {
        return TranscriptSeedBuilder::buildSeed(source, messages, kind, prompt, budget);
    };
    modelwork::inBackground(*services_.tasks, this, std::move(work), [this](ComposerSeed seed) {
        // The user has moved on to another conversation (shown, or selected and still loading):
        // the seed is dropped.
        const std::string& source = seed.sourceConversation.stableID;
        if (!library_.conversationDetail() ||
            library_.conversationDetail()->conversation.stableID != source ||
            library_.selectedConversationID() != source) {
            return;
        }
        seedPreflightText_ = seed.preamble;
        pendingSeed_ = std::move(seed);
        showSeedPreflight_ = true;
        emit seedPreflightChanged();
    });
}

void HandOffFeature::confirmSeedPreflight() {
    if (!pendingSeed_ || !library_.conversationDetail()) return;
    if (!settings_.conversationRepliesEnabled()) return rejectSendBecauseReadOnly();
    ComposerSeed seed = *pendingSeed_;
    seed.preamble = seedPreflightText_;
    showSeedPreflight_ = false;
    emit seedPreflightChanged();
    runSend({.prompt = composerText(),
             .seed = std::move(seed),
             .source = library_.conversationDetail()->conversation});
}

void HandOffFeature::cancelSeedPreflight() {
    showSeedPreflight_ = false;
    pendingSeed_.reset();
    emit seedPreflightChanged();
}

void HandOffFeature::beginStandaloneSend() {
    std::string prompt = text::trimmed(composerText());
    if (prompt.empty()) return;
    if (!settings_.conversationRepliesEnabled()) return rejectSendBecauseReadOnly();
    runSend({.prompt = std::move(prompt), .connector = selectedConnectorKind_});
}

// Launches the tool and reads its events on a worker; each event, then the end of the stream,
// reaches the GUI thread in order.
void HandOffFeature::runSend(SendRun plan) {
    if (!settings_.conversationRepliesEnabled()) return rejectSendBecauseReadOnly();
    status_.beginSending("Sending…");

    auto run = std::make_shared<SendRun>(std::move(plan));
    run->composerKey = composerKey();
    changeComposer(run->composerKey, [](Composer& composer) {
        composer.status = "Sending…";
        composer.error.reset();
    });
    run->launched = run->connector.value_or(selectedConnectorKind_);
    run->startedAt = services_.wallClock->now();
    const WritableConversationConnector& connector = services_.connectorRegistry->connector(run->launched);
    const AppSettingsSnapshot& settings = services_.settingsStore->snapshot();
    WriterEventStream stream =
        !run->seed && run->source && shouldContinueConversation(*run->source, run->launched)
            ? connector.continueConversation(*run->source, run->prompt, settings)
            : connector.startConversation(run->prompt, run->seed, settings);
    std::erase_if(runningStreams_, [](const auto& running) { return running.expired(); });
    runningStreams_.push_back(stream);
    QPointer<HandOffFeature> self(this);
    services_.tasks->run(
        this,
        [self, stream, run] {
            try {
                while (std::optional<WriterEvent> event = stream->receive()) {
                    postToModel(self, [run, event = std::move(*event)](HandOffFeature& model) mutable {
                        if (event.kind == WriterEvent::Case::completed) run->result = event.result;
                        model.receiveWriterEvent(*run, std::move(event));
                    });
                }
                postToModel(self,
                            [run](HandOffFeature& model) { model.finishSendAfterStream(run, run->result); });
            } catch (const std::exception& failure) {
                postToModel(self, [run, error = std::string(failure.what())](HandOffFeature& model) {
                    model.failSend(run, error);
                });
            }
        },
        [] {});
}

void HandOffFeature::receiveWriterEvent(const SendRun& run, WriterEvent event) {
    switch (event.kind) {
        case WriterEvent::Case::started:
            changeComposer(run.composerKey, [&](Composer& composer) { composer.status = event.text; });
            status_.setWriterStatus(std::move(event.text));
            break;
        case WriterEvent::Case::stdOut:
        case WriterEvent::Case::stdErr:
            status_.appendWriterOutputLine(
                (event.kind == WriterEvent::Case::stdErr ? kStandardErrorPrefix : "") + event.text);
            break;
        case WriterEvent::Case::completed:
            changeComposer(run.composerKey, [](Composer& composer) { composer.status = "Completed"; });
            status_.setWriterStatus("Completed");
            break;
    }
}

// After a normal end: the composer empties, and once a refresh that began after the run has ended,
// the conversation the tool wrote is looked up with the connector that was launched.
void HandOffFeature::finishSendAfterStream(std::shared_ptr<SendRun> run,
                                           std::optional<ConnectorExecutionResult> result) {
    changeComposer(run->composerKey, [](Composer& composer) { composer.text.clear(); });
    if (run->standalone() && library_.standaloneConversationDraft())
        library_.dropStandaloneConversationDraft();
    QPointer<HandOffFeature> self(this);
    library_.refreshAll([self, run, result = std::move(result)] {
        if (!self) return;
        if (!result || !self->services_.database) return self->endSend(*run);
        auto work = [database = self->services_.database, clock = self->services_.wallClock, run, result] {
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
void HandOffFeature::selectProducedConversation(std::shared_ptr<SendRun> run, SendOutcome outcome) {
    if (outcome.error) return failSend(run, *outcome.error);
    if (!outcome.selection) {
        if (run->standalone()) library_.clearSelection();
        return endSend(*run);
    }
    library_.selectDirectly(*outcome.selection, [this, run](std::optional<std::string> error) {
        if (error) return failSend(run, *error);
        endSend(*run);
    });
}

void HandOffFeature::failSend(std::shared_ptr<SendRun> run, const std::string& error) {
    changeComposer(run->composerKey, [&](Composer& composer) {
        composer.status = "Failed";
        composer.error = error;
    });
    status_.setWriterErrorWithStatus("Failed", error);
    endSend(*run);
}

void HandOffFeature::endSend(const SendRun& run) {
    status_.endSending();
    if (run.standalone()) return;
    pendingSeed_.reset();
    emit seedPreflightChanged();
}

QString HandOffFeature::qmlSelectedConnectorKind() const {
    const std::string_view raw = rawValue(selectedConnectorKind_);
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

}  // namespace tolva
