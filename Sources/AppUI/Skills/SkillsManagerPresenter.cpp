#include "AppUI/Skills/SkillsManagerPresenter.h"

#include "AppCore/EnumText.h"
#include "AppUI/Theme/QtText.h"

namespace tolva {
namespace {

QString optionalText(const std::optional<std::string>& text) { return text ? qtText(*text) : QString(); }

const char* actionName(skillsdisplay::HostCard::Action action) {
    switch (action) {
        case skillsdisplay::HostCard::Action::install:
            return "install";
        case skillsdisplay::HostCard::Action::remove:
            return "remove";
        case skillsdisplay::HostCard::Action::none:
            break;
    }
    return "";
}

}  // namespace

void SkillsManagerPresenter::setAppModel(AppModel* model) {
    if (model == appModel_) return;
    disconnect(connection_);
    appModel_ = model;
    // A scan's lists come with this signal too.
    if (model)
        connection_ = connect(model, &AppModel::skillsStateChanged, this, &SkillsManagerPresenter::refresh);
    refresh();
    emit appModelChanged();
}

const SkillCrossToolStatus* SkillsManagerPresenter::selected() const {
    return appModel_ ? appModel_->selectedSkillStatus() : nullptr;
}

void SkillsManagerPresenter::refresh() {
    Overview overview;
    std::optional<Detail> detail;
    std::optional<std::string> error;
    if (appModel_) {
        const auto& statuses = appModel_->skillCrossToolStatuses();
        overview.isScanning = appModel_->isScanningSkills();
        overview.hasStatuses = !statuses.empty();
        overview.installationCount = appModel_->skills().size();
        overview.metrics = skillsdisplay::summaryMetrics(statuses, appModel_->skills());
        overview.coverage = skillsdisplay::coverageCounts(statuses);
        error = appModel_->skillSyncError();
    }
    if (const SkillCrossToolStatus* status = selected()) {
        Detail& d = detail.emplace();
        d.name = status->name;
        d.description = status->skillDescription;
        d.coversAllTools = status->missingHostKinds().empty();
        d.coverageText = skillsdisplay::coverageText(*status);
        d.version = skillsdisplay::versionChipText(*status);
        d.owner = status->npmPackageOwner();
        d.hasDirectoryLink = status->skillDirectoryURL().has_value();
        d.hasGitHubLink = status->gitHubURL().has_value();
        d.hostCards = skillsdisplay::hostCards(*status);
        if (const SkillRecord* primary = status->primaryRecord()) {
            d.metadata = skillsdisplay::metadataRows(*primary, ZonedCalendar::current());
            if (!primary->bodyMarkdown.empty()) d.body = primary->bodyMarkdown;
        }
    }
    if (overview == overview_ && detail == detail_ && error == error_) return;
    overview_ = std::move(overview);
    detail_ = std::move(detail);
    error_ = std::move(error);
    emit changed();
}

QString SkillsManagerPresenter::navigationTitle() const {
    return detail_ ? qtText(detail_->name) : QStringLiteral("Skills");
}

QVariantList SkillsManagerPresenter::metrics() const {
    QVariantList list;
    for (const auto& metric : overview_.metrics)
        list.append(QVariantMap{{"title", qtText(metric.title)}, {"value", qtText(metric.value)}});
    return list;
}

QString SkillsManagerPresenter::uninstallAllMessage() const {
    return qtText(skillsdisplay::uninstallAllMessage(overview_.installationCount));
}

QString SkillsManagerPresenter::name() const { return detail_ ? qtText(detail_->name) : QString(); }
QString SkillsManagerPresenter::skillDescription() const {
    return detail_ ? qtText(detail_->description) : QString();
}
QString SkillsManagerPresenter::coverageText() const {
    return detail_ ? qtText(detail_->coverageText) : QString();
}
QString SkillsManagerPresenter::versionText() const {
    return detail_ ? optionalText(detail_->version) : QString();
}
QString SkillsManagerPresenter::ownerText() const {
    return detail_ ? optionalText(detail_->owner) : QString();
}
QString SkillsManagerPresenter::directoryLinkName() const {
    return detail_ && detail_->hasDirectoryLink ? qtText(std::string(kSkillDirectoryShortName)) : QString();
}
bool SkillsManagerPresenter::showsInstallToAll() const {
    return detail_ && !detail_->coversAllTools && detail_->metadata.has_value();
}

QVariantList SkillsManagerPresenter::hostCards() const {
    QVariantList cards;
    if (!detail_) return cards;
    for (const auto& card : detail_->hostCards) {
        cards.append(QVariantMap{{"host", qtText(std::string(rawValue(card.host)))},
                                 {"name", qtText(std::string(displayName(card.host)))},
                                 {"installed", card.installed},
                                 {"statusText", qtText(card.statusText)},
                                 {"syntax", qtText(card.syntax)},
                                 {"action", QString::fromLatin1(actionName(card.action))}});
    }
    return cards;
}

QString SkillsManagerPresenter::errorText() const { return optionalText(error_); }

QVariantList SkillsManagerPresenter::metadataRows() const {
    QVariantList rows;
    if (!detail_ || !detail_->metadata) return rows;
    for (const auto& row : *detail_->metadata)
        rows.append(
            QVariantMap{{"label", qtText(row.label)}, {"value", qtText(row.value)}, {"isPath", row.isPath}});
    return rows;
}

QString SkillsManagerPresenter::body() const { return detail_ ? optionalText(detail_->body) : QString(); }

void SkillsManagerPresenter::installToAll() {
    const SkillCrossToolStatus* status = selected();
    if (!status || !status->primaryRecord() || status->missingHostKinds().empty()) return;
    const SkillRecord record = *status->primaryRecord();  // a copy: a rescan replaces the lists it is in
    appModel_->syncSkillToAll(record);
}

void SkillsManagerPresenter::install(const QString& host) {
    const SkillCrossToolStatus* status = selected();
    const auto kind = enumFromRaw<SkillHostKind>(host.toStdString());
    if (!status || !kind || !status->primaryRecord() || status->installations.contains(*kind)) return;
    const SkillRecord record = *status->primaryRecord();
    appModel_->installSkill(record, *kind);
}

void SkillsManagerPresenter::remove(const QString& host) {
    const SkillCrossToolStatus* status = selected();
    const auto kind = enumFromRaw<SkillHostKind>(host.toStdString());
    if (!status || !kind) return;
    const auto own = status->installations.find(*kind);
    if (own == status->installations.end()) return;
    const SkillRecord record = own->second;
    appModel_->removeSkill(record);
}

void SkillsManagerPresenter::revealSkillFile() {
    const SkillCrossToolStatus* status = selected();
    if (status && status->primaryRecord()) appModel_->revealSkillFile(*status->primaryRecord());
}

void SkillsManagerPresenter::openDirectoryPage() {
    if (const SkillCrossToolStatus* status = selected()) appModel_->openSkillDirectoryPage(*status);
}

void SkillsManagerPresenter::openGitHubPage() {
    if (const SkillCrossToolStatus* status = selected()) appModel_->openSkillGitHubPage(*status);
}

void SkillsManagerPresenter::uninstallAll() {
    if (appModel_) appModel_->removeAllSkills();
}

}  // namespace tolva
