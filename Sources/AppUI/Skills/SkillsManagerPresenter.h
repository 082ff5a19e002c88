#pragma once
// What the skills manager's detail pane shows, worked out from the application model: the
// overview of every skill (figures, coverage, the uninstall-all message) while no listed skill is
// selected, else the selected skill's detail (chips, links, host cards, metadata, instructions).
// Its actions find the record they act on in the model's current lists and call the model.
// Announces a change only when something shown changed, so a keystroke in the sidebar's search
// leaves the pane's delegates (and a text selection in them) alone.
//
// GUI thread only.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <optional>
#include <string>
#include <vector>

#include "AppUI/AppModel.h"
#include "AppUI/Skills/SkillsManagerDisplay.h"

namespace tolva {

class SkillsManagerPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tolva::AppModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    // Which of the two the pane shows, and its title ("Skills" or the skill's name).
    Q_PROPERTY(bool showsDetail READ showsDetail NOTIFY changed)
    Q_PROPERTY(QString navigationTitle READ navigationTitle NOTIFY changed)
    // The overview.
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY changed)
    Q_PROPERTY(bool hasStatuses READ hasStatuses NOTIFY changed)
    Q_PROPERTY(bool hasSkills READ hasSkills NOTIFY changed)
    Q_PROPERTY(QVariantList metrics READ metrics NOTIFY changed)  // {title, value}
    Q_PROPERTY(int allToolsCount READ allToolsCount NOTIFY changed)
    Q_PROPERTY(int someToolsCount READ someToolsCount NOTIFY changed)
    Q_PROPERTY(int oneToolCount READ oneToolCount NOTIFY changed)
    Q_PROPERTY(QString uninstallAllMessage READ uninstallAllMessage NOTIFY changed)
    // The selected skill.
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString skillDescription READ skillDescription NOTIFY changed)
    Q_PROPERTY(bool coversAllTools READ coversAllTools NOTIFY changed)
    Q_PROPERTY(QString coverageText READ coverageText NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText NOTIFY changed)              // empty: no chip
    Q_PROPERTY(QString ownerText READ ownerText NOTIFY changed)                  // empty: no chip
    Q_PROPERTY(QString directoryLinkName READ directoryLinkName NOTIFY changed)  // empty: no link
    Q_PROPERTY(bool showsGitHubLink READ showsGitHubLink NOTIFY changed)
    Q_PROPERTY(bool showsInstallToAll READ showsInstallToAll NOTIFY changed)
    // {host, name, installed, statusText, syntax, action: "install", "remove" or ""}
    Q_PROPERTY(QVariantList hostCards READ hostCards NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)  // the model's skill error
    Q_PROPERTY(bool hasPrimaryRecord READ hasPrimaryRecord NOTIFY changed)
    Q_PROPERTY(QVariantList metadataRows READ metadataRows NOTIFY changed)  // {label, value, isPath}
    Q_PROPERTY(bool showsBody READ showsBody NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)

public:
    using QObject::QObject;

    AppModel* appModel() const { return appModel_; }
    void setAppModel(AppModel* model);

    bool showsDetail() const { return detail_.has_value(); }
    QString navigationTitle() const;
    bool isScanning() const { return overview_.isScanning; }
    bool hasStatuses() const { return overview_.hasStatuses; }
    bool hasSkills() const { return overview_.installationCount > 0; }
    QVariantList metrics() const;
    int allToolsCount() const { return overview_.coverage.allTools; }
    int someToolsCount() const { return overview_.coverage.someTools; }
    int oneToolCount() const { return overview_.coverage.oneTool; }
    QString uninstallAllMessage() const;
    QString name() const;
    QString skillDescription() const;
    bool coversAllTools() const { return detail_ && detail_->coversAllTools; }
    QString coverageText() const;
    QString versionText() const;
    QString ownerText() const;
    QString directoryLinkName() const;
    bool showsGitHubLink() const { return detail_ && detail_->hasGitHubLink; }
    bool showsInstallToAll() const;
    QVariantList hostCards() const;
    QString errorText() const;
    bool hasPrimaryRecord() const { return detail_ && detail_->metadata.has_value(); }
    QVariantList metadataRows() const;
    bool showsBody() const { return detail_ && detail_->body.has_value(); }
    QString body() const;

    // --- Actions on the selected skill (nothing when none is selected or the host is unknown) ---

    // Installs the primary record into every host that lacks the skill.
    Q_INVOKABLE void installToAll();
    // Installs the primary record into the host (raw text, e.g. "codex").
    Q_INVOKABLE void install(const QString& host);
    // Removes the host's own copy.
    Q_INVOKABLE void remove(const QString& host);
    // Shows the primary record's SKILL.md in the file manager.
    Q_INVOKABLE void revealSkillFile();
    Q_INVOKABLE void openDirectoryPage();
    Q_INVOKABLE void openGitHubPage();
    // The confirmation's "Uninstall All": removes every skill of every host.
    Q_INVOKABLE void uninstallAll();

signals:
    void appModelChanged();
    void changed();

private:
    struct Overview {
        bool isScanning = false;
        bool hasStatuses = false;
        std::size_t installationCount = 0;
        std::vector<skillsdisplay::SummaryMetric> metrics;
        skillsdisplay::CoverageCounts coverage;
        bool operator==(const Overview&) const = default;
    };
    struct Detail {
        std::string name;
        std::string description;
        bool coversAllTools = false;
        std::string coverageText;
        std::optional<std::string> version;
        std::optional<std::string> owner;
        bool hasDirectoryLink = false;
        bool hasGitHubLink = false;
        std::vector<skillsdisplay::HostCard> hostCards;
        std::optional<std::vector<skillsdisplay::MetadataRow>> metadata;  // of the primary record
        std::optional<std::string> body;                                  // absent when empty
        bool operator==(const Detail&) const = default;
    };

    void refresh();
    const SkillCrossToolStatus* selected() const;

    QPointer<AppModel> appModel_;
    QMetaObject::Connection connection_;
    Overview overview_;
    std::optional<Detail> detail_;
    std::optional<std::string> error_;
};

}  // namespace tolva
