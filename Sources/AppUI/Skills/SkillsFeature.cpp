// The skills manager: the scan of every skill host, the selection and search, the skill named
// elsewhere in the window, and the changes of the hosts' skill folders.
#include "AppUI/Skills/SkillsFeature.h"

#include <QChar>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <set>

#include "AppCore/AppIdentity.h"
#include "AppCore/EnumText.h"
#include "AppUI/Library/ModelWork.h"
#include "AppUI/Theme/QtText.h"
#include "Platform/UnicodeCharacters.h"
#include "Platform/UnicodeText.h"
#include "Skills/SkillScanService.h"
#include "Skills/SkillSyncService.h"

namespace tolva {
namespace {

struct SkillScan {
    std::vector<SkillRecord> records;
    std::vector<SkillCrossToolStatus> statuses;
};

// The key a skill named elsewhere is found by: the trimmed text without one leading "$" or "/",
// the part after its first ":", without a leading "gstack-", lower-cased, letters and digits only.
std::string normalizedSkillLookupKey(std::string_view name) {
    std::string text = text::trimmed(name);
    if (!text.empty() && (text.front() == '$' || text.front() == '/')) text.erase(0, 1);
    if (const auto colon = text.find(':'); colon != std::string::npos) text.erase(0, colon + 1);
    if (text.starts_with("gstack-")) text.erase(0, 7);
    const std::string lower = text::lowercased(text);
    std::string key;
    for (std::size_t index = 0; index < lower.size();) {
        const std::size_t start = index;
        const char32_t c = text::nextCodePoint(lower, index);
        if (QChar::isLetterOrNumber(c)) key.append(lower, start, index - start);
    }
    return key;
}

std::set<std::string> skillLookupKeys(const SkillCrossToolStatus& status) {
    std::set<std::string> keys;
    const auto add = [&](std::string_view name) { keys.insert(normalizedSkillLookupKey(name)); };
    add(status.id);
    add(status.name);
    add(status.skillIdentifier());
    for (const auto& [host, record] : status.installations) {
        add(record.id());
        add(record.directoryName);
        add(record.name);
        add(record.canonicalIdentifier());
        if (record.frontmatter.name) add(*record.frontmatter.name);
    }
    keys.erase(std::string());
    return keys;
}

bool matchesSkillSearch(const SkillCrossToolStatus& status, const std::string& query) {
    for (const std::string* field : {&status.name, &status.skillDescription, &status.id})
        if (text::lowercased(*field).find(query) != std::string::npos) return true;
    return false;
}

// The hosts already given the built-in skill. An installation from before the list was kept gave
// it to every host.
std::vector<SkillHostKind> hostsGivenBundledSkill(const UserDefaults& defaults, bool installedBefore) {
    const std::optional<std::string> stored = defaults.data(AppIdentity::bundledSkillHostsDefaultsKey);
    if (!stored) {
        if (!installedBefore) return {};
        constexpr auto hosts = allCases<SkillHostKind>();
        return {hosts.begin(), hosts.end()};
    }
    std::vector<SkillHostKind> hosts;
    std::string_view rest(*stored);
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        if (auto host = enumFromRaw<SkillHostKind>(rest.substr(0, comma))) hosts.push_back(*host);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return hosts;
}

void rememberHostsGivenBundledSkill(UserDefaults& defaults, const std::vector<SkillHostKind>& hosts) {
    std::string text;
    for (SkillHostKind host : hosts) {
        if (!text.empty()) text += ',';
        text += rawValue(host);
    }
    defaults.setData(AppIdentity::bundledSkillHostsDefaultsKey, text);
}

}  // namespace

SkillsFeature::SkillsFeature(std::shared_ptr<BackgroundTasks> tasks, std::shared_ptr<Workspace> workspace,
                             const AppRuntimeEnvironment& environment, WindowStatus& status, QObject* parent)
    : QObject(parent),
      tasks_(std::move(tasks)),
      workspace_(std::move(workspace)),
      environment_(environment),
      status_(status) {}

void SkillsFeature::installBundledSkillIntoNewHosts(BundledSkillInstaller& installer,
                                                    UserDefaults& defaults) {
    const bool installedBefore = defaults.boolValue(AppIdentity::didInstallBundledSkillsDefaultsKey);
    std::vector<SkillHostKind> given = hostsGivenBundledSkill(defaults, installedBefore);
    std::vector<SkillHostKind> fresh;
    for (SkillHostKind host : installer.presentHosts(environment_)) {
        if (std::find(given.begin(), given.end(), host) == given.end()) fresh.push_back(host);
    }
    if (installedBefore && fresh.empty()) return;
    try {
        installer.ensureInstalled(environment_, fresh);
        given.insert(given.end(), fresh.begin(), fresh.end());
        rememberHostsGivenBundledSkill(defaults, given);
        defaults.setBool(AppIdentity::didInstallBundledSkillsDefaultsKey, true);
        skillSyncError_.reset();
    } catch (const std::exception& failure) {
        skillSyncError_ = failure.what();  // nothing is remembered: the next bootstrap tries again
    }
    emit skillsStateChanged();
}

void SkillsFeature::showSkillsManager() {
    emit managerShownChanged(true);
    if (skills_.empty()) scanSkills();
}

void SkillsFeature::hideSkillsManager() { emit managerShownChanged(false); }

void SkillsFeature::scanSkills() {
    const std::uint64_t generation = ++skillScanGeneration_;
    isScanningSkills_ = true;
    emit skillsStateChanged();
    modelwork::inBackground(
        *tasks_, this,
        [environment = environment_] {
            SkillScan scan;
            scan.records = SkillScanService::scanAll(environment);
            scan.statuses = SkillScanService::buildCrossToolStatuses(scan.records);
            return scan;
        },
        [this, generation](SkillScan scan) {
            if (generation != skillScanGeneration_) return;  // a newer scan owns the flag
            skills_ = std::move(scan.records);
            skillCrossToolStatuses_ = std::move(scan.statuses);
            isScanningSkills_ = false;
            emit skillListsChanged();
            applyPendingSkillSelection();
            emit skillsStateChanged();
        });
}

void SkillsFeature::applyPendingSkillSelection() {
    if (!pendingSelectedSkillLookupKey_) return;
    if (selectSkill(pendingSelectedSkillLookupKey_)) {
        skillSearchText_.clear();
    } else {
        selectedSkillID_.reset();
        if (pendingSelectedSkillSearchText_) skillSearchText_ = *pendingSelectedSkillSearchText_;
    }
    pendingSelectedSkillLookupKey_.reset();
    pendingSelectedSkillSearchText_.reset();
}

bool SkillsFeature::selectSkill(const std::optional<std::string>& lookupKey) {
    if (!lookupKey || lookupKey->empty()) return false;
    for (const SkillCrossToolStatus& status : skillCrossToolStatuses_) {
        if (skillLookupKeys(status).contains(*lookupKey)) {
            selectedSkillID_ = status.id;
            return true;
        }
    }
    return false;
}

void SkillsFeature::showSkill(const QString& name) { showSkill(name.toStdString()); }

void SkillsFeature::showSkill(const std::string& name) {
    const std::string trimmed = text::trimmed(name);
    emit managerShownChanged(true);
    if (!trimmed.empty()) {
        pendingSelectedSkillLookupKey_ = normalizedSkillLookupKey(trimmed);
        pendingSelectedSkillSearchText_ = trimmed;
        if (selectSkill(pendingSelectedSkillLookupKey_)) {
            pendingSelectedSkillLookupKey_.reset();
            pendingSelectedSkillSearchText_.reset();
            skillSearchText_.clear();
            emit skillsStateChanged();
            return;
        }
        selectedSkillID_.reset();
        skillSearchText_ = trimmed;
        emit skillsStateChanged();
    }
    if (!skillCrossToolStatuses_.empty()) return;
    if (!isScanningSkills_) scanSkills();
}

void SkillsFeature::changeSkillFolders(const std::function<void()>& change) {
    const auto outcome = modelwork::attempt(change);
    if (!outcome.succeeded()) {
        skillSyncError_ = outcome.error;
        emit skillsStateChanged();
        return;
    }
    skillSyncError_.reset();
    scanSkills();  // tells the views of the cleared error too
}

void SkillsFeature::installSkill(const SkillRecord& record, SkillHostKind host) {
    changeSkillFolders([&] { SkillSyncService::installSkill(record, host, environment_); });
}

void SkillsFeature::removeSkill(const SkillRecord& record) {
    changeSkillFolders([&] { SkillSyncService::removeSkill(record, environment_); });
}

void SkillsFeature::syncSkillToAll(const SkillRecord& record) {
    // Hosts that hold the skill already, whichever of their folders it was found in.
    std::set<SkillHostKind> excluded;
    const std::string identifier = record.canonicalIdentifier();
    for (const SkillRecord& other : skills_)
        if (other.canonicalIdentifier() == identifier) excluded.insert(other.hostKind);
    changeSkillFolders([&] { SkillSyncService::syncSkillToAllHosts(record, environment_, excluded); });
}

void SkillsFeature::removeAllSkills() {
    skillSyncError_ = SkillSyncService::removeSkills(skills_, environment_);
    selectedSkillID_.reset();
    scanSkills();
}

void SkillsFeature::revealSkillFile(const SkillRecord& record) {
    QPointer<SkillsFeature> self(this);
    workspace_->revealInFileManager(record.sourcePath,
                                    [self, path = record.sourcePath](const std::string& reason) {
                                        if (self)
                                            self->status_.setWriterError(fileManagerFailure(path, reason));
                                    });
}

void SkillsFeature::openSkillDirectoryPage(const SkillCrossToolStatus& status) {
    if (auto address = status.skillDirectoryURL()) openAddress(*address);
}

void SkillsFeature::openSkillGitHubPage(const SkillCrossToolStatus& status) {
    if (auto address = status.gitHubURL()) openAddress(*address);
}

void SkillsFeature::openAddress(const std::string& address) {
    QPointer<SkillsFeature> self(this);
    workspace_->openAddress(address, [self, address](const std::string& reason) {
        if (self) self->status_.setWriterError(openFailure(address, reason));
    });
}

void SkillsFeature::setSkillSearchText(const QString& text) { setSkillSearchText(text.toStdString()); }

void SkillsFeature::setSkillSearchText(std::string text) {
    if (text == skillSearchText_) return;
    skillSearchText_ = std::move(text);
    emit skillsStateChanged();
}

void SkillsFeature::setSelectedSkillID(const QString& id) {
    setSelectedSkillID(id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString()));
}

void SkillsFeature::setSelectedSkillID(std::optional<std::string> id) {
    if (id == selectedSkillID_) return;
    selectedSkillID_ = std::move(id);
    emit skillsStateChanged();
}

void SkillsFeature::setShowUninstallAllConfirmation(bool show) {
    if (show == showUninstallAllConfirmation_) return;
    showUninstallAllConfirmation_ = show;
    emit skillsStateChanged();
}

std::vector<SkillCrossToolStatus> SkillsFeature::filteredSkillStatuses() const {
    if (skillSearchText_.empty()) return skillCrossToolStatuses_;
    const std::string query = text::lowercased(skillSearchText_);
    std::vector<SkillCrossToolStatus> matching;
    for (const SkillCrossToolStatus& status : skillCrossToolStatuses_)
        if (matchesSkillSearch(status, query)) matching.push_back(status);
    return matching;
}

const SkillCrossToolStatus* SkillsFeature::selectedSkillStatus() const {
    if (!selectedSkillID_) return nullptr;
    for (const SkillCrossToolStatus& status : skillCrossToolStatuses_)
        if (status.id == *selectedSkillID_) return &status;
    return nullptr;
}

QString SkillsFeature::qmlSelectedSkillID() const { return optionalQtText(selectedSkillID_); }
QString SkillsFeature::qmlSkillSyncError() const { return optionalQtText(skillSyncError_); }

}  // namespace tolva
