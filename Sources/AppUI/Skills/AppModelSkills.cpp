// The skills manager: the scan of every skill host, the selection and search, the skill named
// elsewhere in the window, and the changes of the hosts' skill folders.
#include <QChar>
#include <set>

#include "AppUI/AppModel.h"
#include "AppUI/Library/ModelWork.h"
#include "Platform/UnicodeCharacters.h"
#include "Platform/UnicodeText.h"
#include "Skills/SkillScanService.h"
#include "Skills/SkillSyncService.h"

namespace tolva {
namespace {

// The records and their cross-tool statuses of one background scan, handed back together.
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
    // The prefix check comes before lower-casing, so "GStack-" is kept: "/tools:gstack-Code
    // Review" becomes "Code Review", then "codereview".
    if (text.starts_with("gstack-")) text.erase(0, 7);
    const std::string lower = text::lowercased(text);
    std::string key;
    // Walks code points, so a letter of several bytes is copied whole or dropped whole.
    for (std::size_t index = 0; index < lower.size();) {
        const std::size_t start = index;
        const char32_t c = text::nextCodePoint(lower, index);
        if (QChar::isLetterOrNumber(c)) key.append(lower, start, index - start);
    }
    return key;
}

// Every name of the status and of each installation, normalised; a lookup key matches when it
// equals any of them.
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
    // Names that normalise to nothing are removed, so the empty key never matches.
    keys.erase(std::string());
    return keys;
}

// The query arrives lower-cased; each field is lower-cased here and searched for it as a
// substring.
bool matchesSkillSearch(const SkillCrossToolStatus& status, const std::string& query) {
    for (const std::string* field : {&status.name, &status.skillDescription, &status.id})
        if (text::lowercased(*field).find(query) != std::string::npos) return true;
    return false;
}

}  // namespace

void AppModel::showSkillsManager() {
    setViewMode(ViewMode::skills);
    // Only the first visit scans; later visits show the lists already held until a change rescans.
    if (skills_.empty()) scanSkills();
}

void AppModel::hideSkillsManager() { setViewMode(ViewMode::conversations); }

void AppModel::scanSkills() {
    // Each scan takes a new generation, so a scan started earlier that finishes later is
    // discarded.
    const std::uint64_t generation = ++skillScanGeneration_;
    isScanningSkills_ = true;
    emit skillsStateChanged();
    modelwork::inBackground(
        *services_.tasks, this,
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
            // Applied after the lists are replaced and before skillsStateChanged, so views see the
            // selection and the search text together.
            applyPendingSkillSelection();
            emit skillsStateChanged();
        });
}

void AppModel::applyPendingSkillSelection() {
    if (!pendingSelectedSkillLookupKey_) return;
    // A match clears the search so the selected skill is listed; otherwise the selection is
    // cleared and the name becomes the search text.
    if (selectSkill(pendingSelectedSkillLookupKey_)) {
        skillSearchText_.clear();
    } else {
        selectedSkillID_.reset();
        if (pendingSelectedSkillSearchText_) skillSearchText_ = *pendingSelectedSkillSearchText_;
    }
    pendingSelectedSkillLookupKey_.reset();
    pendingSelectedSkillSearchText_.reset();
}

bool AppModel::selectSkill(const std::optional<std::string>& lookupKey) {
    if (!lookupKey || lookupKey->empty()) return false;
    // The first status in list order that has the key wins; the keys are rebuilt for each status
    // on every call.
    for (const SkillCrossToolStatus& status : skillCrossToolStatuses_) {
        if (skillLookupKeys(status).contains(*lookupKey)) {
            selectedSkillID_ = status.id;
            return true;
        }
    }
    return false;
}

void AppModel::showSkill(const QString& name) { showSkill(name.toStdString()); }

void AppModel::showSkill(const std::string& name) {
    const std::string trimmed = text::trimmed(name);
    // The view switches even for a blank name.
    setViewMode(ViewMode::skills);
    if (!trimmed.empty()) {
        pendingSelectedSkillLookupKey_ = normalizedSkillLookupKey(trimmed);
        pendingSelectedSkillSearchText_ = trimmed;
        // Tries the lists already held; a match needs no pending state.
        if (selectSkill(pendingSelectedSkillLookupKey_)) {
            pendingSelectedSkillLookupKey_.reset();
            pendingSelectedSkillSearchText_.reset();
            skillSearchText_.clear();
            emit skillsStateChanged();
            return;
        }
        // Without a match the key stays pending, and the next scan's applyPendingSkillSelection
        // tries it again.
        selectedSkillID_.reset();
        skillSearchText_ = trimmed;
        emit skillsStateChanged();
    }
    // Scans only when no statuses are held and no scan is running; with lists loaded, the pending
    // key waits for the next scan.
    if (!skillCrossToolStatuses_.empty()) return;
    if (!isScanningSkills_) scanSkills();
}

void AppModel::changeSkillFolders(const std::function<void()>& change) {
    // A failed change keeps its error for the views and does not rescan.
    const auto outcome = modelwork::attempt(change);
    if (!outcome.succeeded()) {
        skillSyncError_ = outcome.error;
        emit skillsStateChanged();
        return;
    }
    skillSyncError_.reset();
    scanSkills();  // tells the views of the cleared error too
}

void AppModel::installSkill(const SkillRecord& record, SkillHostKind host) {
    changeSkillFolders([&] { SkillSyncService::installSkill(record, host, environment_); });
}

void AppModel::removeSkill(const SkillRecord& record) {
    changeSkillFolders([&] { SkillSyncService::removeSkill(record, environment_); });
}

void AppModel::syncSkillToAll(const SkillRecord& record) {
    // Hosts that hold the skill already, whichever of their folders it was found in.
    std::set<SkillHostKind> excluded;
    const std::string identifier = record.canonicalIdentifier();
    // Matched by canonical identifier, so a copy in any of a host's folders excludes that host.
    for (const SkillRecord& other : skills_)
        if (other.canonicalIdentifier() == identifier) excluded.insert(other.hostKind);
    changeSkillFolders([&] { SkillSyncService::syncSkillToAllHosts(record, environment_, excluded); });
}

void AppModel::removeAllSkills() {
    // The error comes straight from removeSkills; the selection is cleared and the lists rescanned
    // whether or not it failed.
    skillSyncError_ = SkillSyncService::removeSkills(skills_, environment_);
    selectedSkillID_.reset();
    scanSkills();
}

void AppModel::revealSkillFile(const SkillRecord& record) {
    services_.workspace->revealInFileManager(record.sourcePath);
}

void AppModel::openSkillDirectoryPage(const SkillCrossToolStatus& status) {
    if (auto address = status.skillDirectoryURL()) services_.workspace->openAddress(*address);
}

void AppModel::openSkillGitHubPage(const SkillCrossToolStatus& status) {
    if (auto address = status.gitHubURL()) services_.workspace->openAddress(*address);
}

void AppModel::setSkillSearchText(const QString& text) { setSkillSearchText(text.toStdString()); }

void AppModel::setSkillSearchText(std::string text) {
    // An unchanged value emits nothing; the other setters below do the same.
    if (text == skillSearchText_) return;
    skillSearchText_ = std::move(text);
    emit skillsStateChanged();
}

void AppModel::setSelectedSkillID(const QString& id) {
    // An empty id clears the selection.
    setSelectedSkillID(id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString()));
}

void AppModel::setSelectedSkillID(std::optional<std::string> id) {
    if (id == selectedSkillID_) return;
    selectedSkillID_ = std::move(id);
    emit skillsStateChanged();
}

void AppModel::setShowUninstallAllConfirmation(bool show) {
    if (show == showUninstallAllConfirmation_) return;
    showUninstallAllConfirmation_ = show;
    emit skillsStateChanged();
}

std::vector<SkillCrossToolStatus> AppModel::filteredSkillStatuses() const {
    // Without search text every status is returned as a copy.
    if (skillSearchText_.empty()) return skillCrossToolStatuses_;
    const std::string query = text::lowercased(skillSearchText_);
    std::vector<SkillCrossToolStatus> matching;
    for (const SkillCrossToolStatus& status : skillCrossToolStatuses_)
        if (matchesSkillSearch(status, query)) matching.push_back(status);
    return matching;
}

// The pointer refers into skillCrossToolStatuses_ and no longer holds once a scan replaces that
// vector; null when nothing is selected or the id is gone.
const SkillCrossToolStatus* AppModel::selectedSkillStatus() const {
    if (!selectedSkillID_) return nullptr;
    for (const SkillCrossToolStatus& status : skillCrossToolStatuses_)
        if (status.id == *selectedSkillID_) return &status;
    return nullptr;
}

}  // namespace tolva
