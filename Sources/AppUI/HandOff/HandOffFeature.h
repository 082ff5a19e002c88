#pragma once
// Handing the displayed conversation, or a new prompt, to a command-line tool: the composers (each
// conversation has its own draft, and the status and failure of its last send), the chosen
// connector (following the selected conversation), the seed shown for review before a hand-off to
// another tool, and the send itself, whose output, status and failure also go to the window's
// status.
//
// Lives on the GUI thread, built by the application model over the library feature, the settings
// feature and the window's status, which outlive it. Seeds are built and the tools' events read on
// worker threads; a seed for a conversation no longer displayed is dropped. Destroying the feature
// ends the tools' event streams (the tools run on) and drops everything pending.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppCore/AppSettingsStore.h"
#include "AppCore/ImportValues.h"
#include "AppUI/Library/BackgroundTasks.h"
#include "AppUI/Library/LibraryFeature.h"
#include "AppUI/Library/ModelServices.h"
#include "AppUI/Settings/SettingsFeature.h"
#include "AppUI/Theme/WindowStatus.h"
#include "Platform/Date.h"

namespace tolva {

// What the hand-off is built over. The services outlive the feature; `database` is null without a
// library.
struct HandOffServices {
    std::shared_ptr<BackgroundTasks> tasks;
    // The wall clock: a run's start, link dates.
    std::shared_ptr<const Clock> wallClock;
    std::shared_ptr<ModelConnectorRegistry> connectorRegistry;
    std::shared_ptr<ModelDatabase> database;
    std::shared_ptr<AppSettingsStore> settingsStore;
};

class HandOffFeature : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application model creates the hand-off feature.")

    Q_PROPERTY(QString composerText READ qmlComposerText NOTIFY composerChanged)
    Q_PROPERTY(
        QString selectedConnectorKind READ qmlSelectedConnectorKind NOTIFY selectedConnectorKindChanged)
    Q_PROPERTY(bool showSeedPreflight READ showSeedPreflight NOTIFY seedPreflightChanged)
    Q_PROPERTY(QString seedPreflightText READ qmlSeedPreflightText NOTIFY seedPreflightChanged)

public:
    // A composer's state: the draft, and the status and failure of the last send made from it.
    struct Composer {
        std::string text;
        std::string status;
        std::optional<std::string> error;
        bool operator==(const Composer&) const = default;
    };

    // Chooses the last used connector.
    HandOffFeature(HandOffServices services, LibraryFeature& library, const SettingsFeature& settings,
                   WindowStatus& status, QObject* parent = nullptr);
    ~HandOffFeature() override;

    // Chooses the connector, for the conversation shown too, and remembers it as the last used one.
    void updateSelectedConnector(ConnectorKind kind);
    Q_INVOKABLE void updateSelectedConnector(const QString& kind);
    // Chooses the connector the settings last used.
    void followLastUsedConnector(ConnectorKind kind);
    // A writable conversation of a tool that has a connector brings that connector; any other the
    // last used one, once for each conversation shown. The settings are not changed.
    void syncConnectorSelectionFromConversation();
    // The standalone draft was cancelled: its composer empties.
    void clearComposer();

    Q_INVOKABLE void setComposerText(const QString& text);
    Q_INVOKABLE void setSeedPreflightText(const QString& text);
    // Sends the composer's text: continues the displayed conversation in its own tool when it is
    // writable and the chosen connector is its tool's, else builds a seed for the preflight sheet.
    Q_INVOKABLE void beginSend();
    // Starts a new conversation in the chosen tool with the (edited) seed.
    Q_INVOKABLE void confirmSeedPreflight();
    Q_INVOKABLE void cancelSeedPreflight();
    // Starts a new conversation in the chosen tool with the composer's text alone.
    Q_INVOKABLE void beginStandaloneSend();

    // The composer shown: the standalone draft's while there is one, else the displayed
    // conversation's.
    const Composer& composer() const;
    const std::string& composerText() const { return composer().text; }
    ConnectorKind selectedConnectorKind() const { return selectedConnectorKind_; }
    bool showSeedPreflight() const { return showSeedPreflight_; }
    const std::string& seedPreflightText() const { return seedPreflightText_; }
    const std::optional<ComposerSeed>& pendingSeed() const { return pendingSeed_; }

signals:
    // The shown composer's text, status or failure changed, or another composer is shown.
    void composerChanged();
    void selectedConnectorKindChanged();
    void seedPreflightChanged();

private:
    struct SendRun;
    struct SendOutcome;

    // The key of the composer shown: the displayed conversation's id; "" for the standalone draft
    // or without a conversation.
    std::string composerKey() const;
    // Changes one composer (dropped once it holds nothing), and says so when it is the one shown.
    void changeComposer(const std::string& key, const std::function<void(Composer&)>& change);
    bool shouldContinueConversation(const ConversationRecord& conversation, ConnectorKind connector) const;
    void rejectSendBecauseReadOnly();
    void runSend(SendRun run);
    void receiveWriterEvent(const SendRun& run, WriterEvent event);
    void finishSendAfterStream(std::shared_ptr<SendRun> run, std::optional<ConnectorExecutionResult> result);
    void selectProducedConversation(std::shared_ptr<SendRun> run, SendOutcome outcome);
    void failSend(std::shared_ptr<SendRun> run, const std::string& error);
    void endSend(const SendRun& run);

    QString qmlComposerText() const { return QString::fromStdString(composerText()); }
    QString qmlSelectedConnectorKind() const;
    QString qmlSeedPreflightText() const { return QString::fromStdString(seedPreflightText_); }

    std::map<std::string, Composer> composers_;  // by composerKey
    ConnectorKind selectedConnectorKind_ = ConnectorKind::codex;
    // The conversation shown when the connector was last chosen, by following it or by the person.
    std::string connectorChosenForID_;
    bool showSeedPreflight_ = false;
    std::string seedPreflightText_;
    std::optional<ComposerSeed> pendingSeed_;

    HandOffServices services_;
    LibraryFeature& library_;
    const SettingsFeature& settings_;
    WindowStatus& status_;

    // The tools' event streams still running: ended when the feature goes.
    std::vector<std::weak_ptr<WriterEventStream::element_type>> runningStreams_;
};

}  // namespace tolva
