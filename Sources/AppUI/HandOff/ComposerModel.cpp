#include "AppUI/HandOff/ComposerModel.h"

#include <QVariantMap>

#include "AppUI/AppModel.h"
#include "AppUI/Theme/QtText.h"
#include "AppUI/Transcript/TranscriptText.h"

namespace tolva {
std::string composerHeaderText(bool conversationWritable, SourceKind conversationSourceKind,
                               ConnectorKind selectedConnector) {
    const std::string name(displayName(selectedConnector));
    if (conversationWritable && conversationSourceKind == sourceKind(selectedConnector))
        return "Continue in " + name;
    return "Spawn linked " + name + " thread";
}

ComposerModel::ComposerModel(QObject* parent) : QObject(parent) {}

void ComposerModel::follow(AppModel* model) {
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    const bool changed = appModel_ != model;
    appModel_ = model;
    if (changed) emit appModelChanged();
    if (!model) return;
    HandOffFeature* handOff = &model->handOff();
    connections_.push_back(connect(model, &AppModel::settingsChanged, this, &ComposerModel::readAppModel));
    for (auto signal : {&HandOffFeature::selectedConnectorKindChanged, &HandOffFeature::composerChanged,
                        &HandOffFeature::seedPreflightChanged}) {
        connections_.push_back(connect(handOff, signal, this, &ComposerModel::readAppModel));
    }
    connections_.push_back(
        connect(&model->status(), &WindowStatus::writerStateChanged, this, &ComposerModel::readAppModel));
    connections_.push_back(
        connect(&model->library(), &LibraryFeature::refreshStateChanged, this, &ComposerModel::readAppModel));
    // The user's requests are the hand-off's actions.
    connections_.push_back(connect(this, &ComposerModel::sendRequested, handOff, &HandOffFeature::beginSend));
    connections_.push_back(connect(this, &ComposerModel::selectedConnectorRequested, handOff,
                                   qOverload<ConnectorKind>(&HandOffFeature::updateSelectedConnector)));
    connections_.push_back(
        connect(this, &ComposerModel::composerTextEdited, handOff, &HandOffFeature::setComposerText));
    connections_.push_back(connect(this, &ComposerModel::seedPreflightTextEdited, handOff,
                                   &HandOffFeature::setSeedPreflightText));
    connections_.push_back(connect(this, &ComposerModel::seedPreflightCancelRequested, handOff,
                                   &HandOffFeature::cancelSeedPreflight));
    connections_.push_back(connect(this, &ComposerModel::seedPreflightConfirmRequested, handOff,
                                   &HandOffFeature::confirmSeedPreflight));
    readAppModel();
}

// The one place that knows where the application model keeps the composer's state.
void ComposerModel::readAppModel() {
    if (!appModel_) return;
    const AppModel& model = *appModel_;
    State state;
    state.repliesEnabled = model.settingsStore().snapshot().enableConversationReplies;
    state.selectedConnector = model.handOff().selectedConnectorKind();
    state.composerText = model.handOff().composerText();
    state.isSending = model.status().isSending();
    state.isRefreshing = model.library().isRefreshing();
    // The status and failure of the shown conversation's own last send.
    state.writerStatus = model.handOff().composer().status;
    state.writerError = model.handOff().composer().error;
    state.showSeedPreflight = model.handOff().showSeedPreflight();
    state.seedPreflightText = model.handOff().seedPreflightText();
    setState(std::move(state));
}

void ComposerModel::setState(State state) {
    if (state == state_) return;
    state_ = std::move(state);
    emit stateChanged();
}

QString ComposerModel::selectedConnectorKind() const { return qtText(rawValue(state_.selectedConnector)); }

QString ComposerModel::selectedConnectorName() const { return qtText(displayName(state_.selectedConnector)); }

QVariantList ComposerModel::connectors() const {
    QVariantList list;
    for (ConnectorKind kind : allCases<ConnectorKind>()) {
        list << QVariantMap{{QStringLiteral("kind"), qtText(rawValue(kind))},
                            {QStringLiteral("name"), qtText(displayName(kind))}};
    }
    return list;
}

bool ComposerModel::canSend() const {
    return !state_.isSending && !transcript_text::trimmedView(state_.composerText).empty();
}

QString ComposerModel::headerText(bool conversationWritable, const QString& conversationSourceKind,
                                  const QString& connectorKind) const {
    const auto source = enumFromRaw<SourceKind>(conversationSourceKind.toStdString());
    const auto connector = enumFromRaw<ConnectorKind>(connectorKind.toStdString());
    // A conversation of no known source is no connector's own: the spawn wording.
    return qtText(composerHeaderText(conversationWritable && source, source.value_or(SourceKind::codex),
                                     connector.value_or(state_.selectedConnector)));
}

void ComposerModel::updateSelectedConnector(const QString& kind) {
    if (auto connector = enumFromRaw<ConnectorKind>(kind.toStdString()))
        emit selectedConnectorRequested(*connector);
}

void ComposerModel::editComposerText(const QString& text) { emit composerTextEdited(text); }

void ComposerModel::beginSend() {
    if (canSend()) emit sendRequested();
}

void ComposerModel::editSeedPreflightText(const QString& text) { emit seedPreflightTextEdited(text); }

void ComposerModel::cancelSeedPreflight() { emit seedPreflightCancelRequested(); }

void ComposerModel::confirmSeedPreflight() { emit seedPreflightConfirmRequested(); }

}  // namespace tolva
