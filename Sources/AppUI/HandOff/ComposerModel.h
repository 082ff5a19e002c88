#pragma once
// What the composer bar and the seed preflight sheet show and ask for. The views bind to this
// small object only: it mirrors the application model's composer state (connector, prompt, sending
// and refresh flags, the status and error of the shown conversation's last send, the preflight's
// text and flag) and turns the user's actions into requests (signals), each connected to the
// followed application model's action of the same purpose. GUI thread only.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <optional>
#include <string>
#include <vector>

#include "AppCore/Kinds.h"
#include "AppCore/Records.h"
#include "AppUI/AppModel.h"

namespace tolva {

// "Continue in <connector>" when the conversation is writable and belongs to the connector's
// source, else "Spawn linked <connector> thread": the same test that decides whether a send
// continues the conversation in place.
std::string composerHeaderText(bool conversationWritable, SourceKind conversationSourceKind,
                               ConnectorKind selectedConnector);

class ComposerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application model whose composer state it mirrors.
    Q_PROPERTY(tolva::AppModel* appModel READ appModel WRITE follow NOTIFY appModelChanged)
    Q_PROPERTY(bool repliesEnabled READ repliesEnabled NOTIFY stateChanged)
    Q_PROPERTY(QString selectedConnectorKind READ selectedConnectorKind NOTIFY stateChanged)
    Q_PROPERTY(QString selectedConnectorName READ selectedConnectorName NOTIFY stateChanged)
    // Its position in `connectors`.
    Q_PROPERTY(int selectedConnectorIndex READ selectedConnectorIndex NOTIFY stateChanged)
    Q_PROPERTY(QString composerText READ composerText NOTIFY stateChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY stateChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY stateChanged)
    Q_PROPERTY(QString writerStatus READ writerStatus NOTIFY stateChanged)
    Q_PROPERTY(QString writerError READ writerError NOTIFY stateChanged)
    Q_PROPERTY(bool showSeedPreflight READ showSeedPreflight NOTIFY stateChanged)
    Q_PROPERTY(QString seedPreflightText READ seedPreflightText NOTIFY stateChanged)
    // The five connectors in declaration order: {kind, name}.
    Q_PROPERTY(QVariantList connectors READ connectors CONSTANT)
    // "Send" may be pressed: not sending, and a prompt that is not blank.
    Q_PROPERTY(bool canSend READ canSend NOTIFY stateChanged)

public:
    struct State {
        bool repliesEnabled = false;
        ConnectorKind selectedConnector = ConnectorKind::codex;
        std::string composerText;
        bool isSending = false;
        bool isRefreshing = false;
        std::string writerStatus;
        std::optional<std::string> writerError;
        bool showSeedPreflight = false;
        std::string seedPreflightText;
        bool operator==(const State&) const = default;
    };

    explicit ComposerModel(QObject* parent = nullptr);

    // Mirrors the application model's state and hands it the requests from now on (none: stops).
    void follow(AppModel* model);
    AppModel* appModel() const { return appModel_; }
    void setState(State state);
    const State& state() const { return state_; }

    bool repliesEnabled() const { return state_.repliesEnabled; }
    QString selectedConnectorKind() const;
    QString selectedConnectorName() const;
    int selectedConnectorIndex() const { return static_cast<int>(state_.selectedConnector); }
    QString composerText() const { return QString::fromStdString(state_.composerText); }
    bool isSending() const { return state_.isSending; }
    bool isRefreshing() const { return state_.isRefreshing; }
    QString writerStatus() const { return QString::fromStdString(state_.writerStatus); }
    QString writerError() const { return QString::fromStdString(state_.writerError.value_or("")); }
    bool showSeedPreflight() const { return state_.showSeedPreflight; }
    QString seedPreflightText() const { return QString::fromStdString(state_.seedPreflightText); }
    QVariantList connectors() const;
    bool canSend() const;

    // The header line for the open conversation and the given connector (the views pass
    // `selectedConnectorKind`, so the line follows it).
    Q_INVOKABLE QString headerText(bool conversationWritable, const QString& conversationSourceKind,
                                   const QString& connectorKind) const;

    // --- The user's actions: each becomes a request. ---
    Q_INVOKABLE void updateSelectedConnector(const QString& kind);
    Q_INVOKABLE void editComposerText(const QString& text);
    Q_INVOKABLE void beginSend();
    Q_INVOKABLE void editSeedPreflightText(const QString& text);
    Q_INVOKABLE void cancelSeedPreflight();
    Q_INVOKABLE void confirmSeedPreflight();

signals:
    void appModelChanged();
    void stateChanged();
    void selectedConnectorRequested(tolva::ConnectorKind kind);
    void composerTextEdited(const QString& text);
    void sendRequested();
    void seedPreflightTextEdited(const QString& text);
    void seedPreflightCancelRequested();
    void seedPreflightConfirmRequested();

private:
    void readAppModel();

    State state_;
    QPointer<AppModel> appModel_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace tolva
