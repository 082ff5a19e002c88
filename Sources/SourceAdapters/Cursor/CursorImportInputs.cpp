#include "SourceAdapters/Internal/Cursor/CursorImportInputs.h"

#include <set>

#include "Platform/Json.h"
#include "SourceAdapters/Support/AdapterSupport.h"

namespace tolva::CursorImportInputs {

namespace {

std::optional<std::string> optionalText(const Json& object, std::string_view key) {
    return jsonString(object, key);
}

Json optionalJson(std::optional<std::string> text) { return text ? Json(std::move(*text)) : Json(nullptr); }

std::optional<StateInputs> parsedState(const Json* text) {
    if (!text || !text->is_string()) return std::nullopt;
    const auto state = parseJsonDocument(text->get_ref<const std::string&>());
    if (!state || !state->is_object()) return std::nullopt;
    const Json* files = jsonMember(*state, "files");
    const Json* workspaces = jsonMember(*state, "workspaceMap");
    if (!files || !files->is_object() || !workspaces || !workspaces->is_object()) return std::nullopt;
    StateInputs parsed;
    for (const auto& [path, fingerprint] : files->items()) {
        if (!fingerprint.is_string()) return std::nullopt;
        parsed.files[path] = fingerprint.get<std::string>();
    }
    for (const auto& [name, path] : workspaces->items()) {
        if (!path.is_string()) return std::nullopt;
        parsed.workspaceMap[name] = path.get<std::string>();
    }
    parsed.projects = optionalText(*state, "projects");
    parsed.membership = optionalText(*state, "membership");
    return parsed;
}

std::optional<InputRecord> parsedInput(const Json& entry) {
    const auto fingerprint = entry.is_object() ? jsonString(entry, "fingerprint") : std::nullopt;
    if (!fingerprint) return std::nullopt;
    InputRecord record;
    record.fingerprint = *fingerprint;
    record.group = optionalText(entry, "group");
    record.conversation = optionalText(entry, "conversation");
    record.transcriptID = optionalText(entry, "transcript");
    record.messageCount = static_cast<std::int64_t>(jsonNumber(entry, "messageCount").value_or(0));
    record.confidence = jsonNumber(entry, "confidence").value_or(0);
    record.updatedAt = jsonNumber(entry, "updatedAt").value_or(0);
    return record;
}

// Does `a` beat `b`, gathered earlier?
bool better(const Candidate& a, const Candidate& b) {
    if (a.messageCount != b.messageCount) return a.messageCount > b.messageCount;
    if (a.confidence != b.confidence) return a.confidence > b.confidence;
    return a.updatedAt > b.updatedAt;
}

}  // namespace

const InputRecord* PreviousImport::find(const std::string& path) const {
    auto found = inputs.find(path);
    return found == inputs.end() ? nullptr : &found->second;
}

PreviousImport previousImport(const std::optional<ImportCursor>& cursor, std::string_view cursorKey) {
    if (!cursor || cursor->cursorKey != cursorKey) return {};
    const auto payload = parseJsonDocument(cursor->payloadJSON);
    if (!payload || !payload->is_object()) return {};
    PreviousImport previous;
    previous.state = parsedState(jsonMember(*payload, "state"));
    if (const Json* inputs = jsonMember(*payload, "inputs"); inputs && inputs->is_object()) {
        for (const auto& [path, entry] : inputs->items()) {
            if (auto record = parsedInput(entry)) previous.inputs.emplace(path, std::move(*record));
        }
    }
    return previous;
}

void Candidate::summarize() {
    group = conversation->stableID;
    messageCount = conversation->messageCount;
    confidence = conversation->confidence;
    updatedAt = conversation->updatedAt;
}

void Candidate::retainFrom(const InputRecord& record) {
    group = record.group;
    transcriptID = record.transcriptID;
    messageCount = record.messageCount;
    confidence = record.confidence;
    updatedAt = record.updatedAt;
    retainedAs = record.conversation;
}

InputRecord Candidate::record() const {
    return InputRecord{fingerprint, group, finalID, transcriptID, messageCount, confidence, updatedAt};
}

void assignStableIDs(std::vector<Candidate>& candidates) {
    std::map<std::string, Candidate*> best;
    for (Candidate& candidate : candidates) {
        auto [found, inserted] = best.try_emplace(*candidate.group, &candidate);
        if (!inserted && better(candidate, *found->second)) found->second = &candidate;
    }
    std::set<std::string> taken;
    for (auto& [group, winner] : best) {
        winner->finalID = group;
        taken.insert(group);
    }
    for (Candidate& candidate : candidates) {
        if (candidate.finalID || candidate.kind != InputKind::transcript || !candidate.transcriptID) continue;
        std::string own = AdapterSupport::stableConversationID(SourceKind::cursor, *candidate.transcriptID);
        if (taken.insert(own).second) candidate.finalID = std::move(own);
    }
}

std::string payload(const std::map<std::string, std::string>& namedFingerprints, StateInputs state,
                    const std::vector<std::pair<std::string, InputRecord>>& inputs) {
    Json object = Json::object();
    for (const auto& [name, fingerprint] : namedFingerprints) object[name] = fingerprint;
    {
        // The values are moved in and their text out: a long projects list is held twice at most.
        Json stateObject{{"files", state.files},
                         {"membership", optionalJson(std::move(state.membership))},
                         {"projects", optionalJson(std::move(state.projects))},
                         {"workspaceMap", state.workspaceMap}};
        auto text = AdapterSupport::jsonString(stateObject);
        stateObject = Json();
        object["state"] = text ? std::move(*text) : std::string("{}");
    }
    Json entries = Json::object();
    for (const auto& [path, record] : inputs) {
        entries[path] = Json{{"fingerprint", record.fingerprint},
                             {"group", optionalJson(record.group)},
                             {"conversation", optionalJson(record.conversation)},
                             {"transcript", optionalJson(record.transcriptID)},
                             {"messageCount", record.messageCount},
                             {"confidence", record.confidence},
                             {"updatedAt", record.updatedAt}};
    }
    object["inputs"] = std::move(entries);
    return AdapterSupport::jsonString(object).value_or("{}");
}

}  // namespace tolva::CursorImportInputs
