/*
 * Reads skills from disk into SkillRecords and groups them by identity. scanAll runs
 * scanSkillsDirectory over each host's global folders, then runs scanClaudePlugins over the
 * plugins file. Both build records with parseSkillFile, which reads one file under a size limit,
 * rejects text that is not UTF-8 and splits the text with parseFrontmatter. buildCrossToolStatuses
 * then merges the records by canonical identifier, and its choices depend on the order scanAll
 * produces.
 */
#include "Skills/SkillScanService.h"

#include <algorithm>
#include <system_error>
#include <unordered_map>

#include "Platform/Date.h"
#include "Platform/Files.h"
#include "Platform/FolderListing.h"
#include "Platform/Json.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeCharacters.h"
#include "Platform/UnicodeText.h"

namespace tolva::SkillScanService {
namespace {

namespace fs = std::filesystem;

// A skill file or a plugins list is a few kilobytes; one far larger is not one, and reading it
// whole would only cost memory.
constexpr std::size_t kMaxSkillFileBytes = 16u << 20;
// 16u << 20 is 16 MiB and 32u << 20 is 32 MiB; these are the limits passed to
// files::readRegularFile.
constexpr std::size_t kMaxPluginsFileBytes = 32u << 20;

// Only "-" becomes a space; "_" and every other character are left as they are before
// text::capitalized runs.
std::string derivedDisplayName(std::string_view directoryName) {
    std::string spaced(directoryName);
    std::replace(spaced.begin(), spaced.end(), '-', ' ');
    return text::capitalized(spaced);
}

// A relative path is joined to the current folder; when that folder cannot be found, the path
// stays relative.
std::string absolutePath(const fs::path& file) {
    if (file.is_absolute()) return file.string();
    std::error_code error;
    const fs::path current = fs::current_path(error);
    return error ? file.string() : paths::join(current.string(), file.string());
}

// A plugin's install folder as the plugins file writes it; a path holding NUL would name another
// file to the system than the text says.
std::optional<std::string> installPath(const Json& installation) {
    std::optional<std::string> path = jsonString(installation, "installPath");
    if (path && path->find('\0') != std::string::npos) return std::nullopt;
    return path;
}

// An empty array also passes and simply yields no installations.
bool isArrayOfObjects(const Json& value) {
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const Json& e) { return e.is_object(); });
}

}  // namespace

std::optional<SkillRecord> parseSkillFile(const fs::path& file, std::string_view directoryName,
                                          SkillHostKind host, SkillScope scope) {
    std::optional<std::string> content = files::readRegularFile(file, kMaxSkillFileBytes);
    if (!content || !text::isValidUTF8(*content)) return std::nullopt;
    ParsedSkillText parsed = parseFrontmatter(*content);

    SkillRecord record;
    record.directoryName = std::string(directoryName);
    record.name = parsed.frontmatter.name.value_or(derivedDisplayName(directoryName));
    record.skillDescription = parsed.frontmatter.description.value_or("");
    record.version = parsed.frontmatter.version;
    record.sourcePath = absolutePath(file);
    record.scope = scope;
    record.hostKind = host;
    record.frontmatter = std::move(parsed.frontmatter);
    record.bodyMarkdown = std::move(parsed.body);
    // The file's time is read after its text, so if status fails at that point the record gets the
    // current date.
    const files::FileInfo info = files::status(file);
    record.fileModifiedAt = info.exists ? info.modificationTime : currentDate();
    return record;
}

std::vector<SkillRecord> scanSkillsDirectory(const fs::path& folder, SkillHostKind host, SkillScope scope) {
    std::vector<SkillRecord> records;
    for (const std::string& name : files::visibleEntryNames(folder)) {
        const std::string entry = paths::join(folder.string(), name);
        // files::status follows a link, so a link to a folder is scanned; a folder without
        // SKILL.md is dropped by parseSkillFile.
        if (!files::status(entry).isDirectory) continue;
        if (auto record = parseSkillFile(paths::join(entry, "SKILL.md"), name, host, scope))
            records.push_back(std::move(*record));
    }
    return records;
}

std::vector<SkillRecord> scanClaudePlugins(const fs::path& home) {
    const fs::path pluginsFile =
        paths::join(pluginsDirectory(SkillHostKind::claudeCode, home)->string(), "installed_plugins.json");
    const std::optional<std::string> bytes = files::readRegularFile(pluginsFile, kMaxPluginsFileBytes);
    const std::optional<Json> document = bytes ? parseJsonDocument(*bytes) : std::nullopt;
    // A missing file, bad JSON, a root that is not an object, or a "plugins" member that is
    // missing or not an object all give no records.
    const Json* plugins = document && document->is_object() ? jsonMember(*document, "plugins") : nullptr;
    if (!plugins || !plugins->is_object()) return {};

    std::vector<SkillRecord> records;
    for (const auto& [key, installations] : plugins->items()) {
        // A single non-object element drops every installation under that key.
        if (!isArrayOfObjects(installations)) continue;
        const std::size_t at = key.find('@');
        // For "name@market" the owner is "name"; a key without "@" has no owner, and a key
        // starting with "@" has an empty one.
        const std::optional<std::string> owner =
            at == std::string::npos ? std::nullopt : std::optional<std::string>(key.substr(0, at));
        for (const Json& installation : installations) {
            const std::optional<std::string> folder = installPath(installation);
            if (!folder) continue;
            auto record = parseSkillFile(paths::join(*folder, "SKILL.md"), paths::lastComponent(*folder),
                                         SkillHostKind::claudeCode, SkillScope::pluginInstalled);
            if (!record) continue;
            record->npmPackageOwner = owner;
            records.push_back(std::move(*record));
        }
    }
    return records;
}

// Plugin records come after the global ones. buildCrossToolStatuses lets a later Claude Code
// record replace an earlier one with the same identifier and rename its status, so a plugin skill
// overrides a global Claude Code skill of the same identifier.
std::vector<SkillRecord> scanAll(const AppRuntimeEnvironment& environment) {
    std::vector<SkillRecord> records;
    for (SkillHostKind host : allCases<SkillHostKind>()) {
        for (const fs::path& folder : globalSkillsDirectories(host, environment)) {
            std::vector<SkillRecord> found = scanSkillsDirectory(folder, host, SkillScope::global);
            std::move(found.begin(), found.end(), std::back_inserter(records));
        }
    }
    std::vector<SkillRecord> plugins = scanClaudePlugins(environment.homeDirectory);
    std::move(plugins.begin(), plugins.end(), std::back_inserter(records));
    return records;
}

std::vector<SkillCrossToolStatus> buildCrossToolStatuses(const std::vector<SkillRecord>& records) {
    std::vector<SkillCrossToolStatus> statuses;
    std::unordered_map<std::string, std::size_t> indexByKey;
    for (const SkillRecord& record : records) {
        const std::string key = record.canonicalIdentifier();
        // Statuses are found by index rather than by pointer, because emplace_back may move the
        // vector's elements.
        auto [it, isNew] = indexByKey.try_emplace(key, statuses.size());
        if (isNew) statuses.emplace_back().id = key;
        SkillCrossToolStatus& status = statuses[it->second];
        if (isNew || record.hostKind == SkillHostKind::claudeCode) {
            status.name = record.name;
            status.skillDescription = record.skillDescription;
        }
        status.installations.insert_or_assign(record.hostKind, record);
    }
    // stable_sort keeps the first-seen order among statuses with equal counts and names.
    std::stable_sort(statuses.begin(), statuses.end(),
                     [](const SkillCrossToolStatus& a, const SkillCrossToolStatus& b) {
                         if (a.installations.size() != b.installations.size())
                             return a.installations.size() > b.installations.size();
                         return text::localizedCaseInsensitiveLess(a.name, b.name);
                     });
    return statuses;
}

}  // namespace tolva::SkillScanService
