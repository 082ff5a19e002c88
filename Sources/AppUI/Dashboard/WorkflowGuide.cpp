/*
 * Holds the workflow guide's fixed tables as function-local constants and exposes them to QML as
 * lists of maps whose keys the delegates read. Each getter rebuilds its list from the tables on
 * every call and converts text with qtText. Host cards are derived per host from the skill-host
 * helpers. The only state is the model pointer, which openSkills uses to reach the skills manager.
 */
#include "AppUI/Dashboard/WorkflowGuide.h"

#include <QVariantMap>

#include "AppUI/Theme/QtText.h"

namespace tolva {

// The commands are shown as written, so the raw literal keeps the quotes around the search text.
const std::array<WorkflowCommandExample, 3>& tolvaCommandExamples() {
    static constexpr std::array<WorkflowCommandExample, 3> examples = {{
        {"Find a prior thread", R"(tolva search conversations --text "prompt caching" --sync)",
         "Search your local library for the exact discussion you want to reuse."},
        {"Inspect one conversation", "tolva get conversation <id>",
         "Pull the exact transcript metadata and thread details once you know the ID."},
        {"Compare usage across tools", "tolva analyze usage --sync",
         "See which skills, tools, commands, MCPs, and connectors are actually showing up."},
    }};
    return examples;
}

const std::array<SkillHostKind, 8>& tolvaGuideHosts() {
    static constexpr std::array<SkillHostKind, 8> hosts = {
        SkillHostKind::codex,     SkillHostKind::claudeCode, SkillHostKind::cursor,
        SkillHostKind::openCode,  SkillHostKind::geminiCLI,  SkillHostKind::goose,
        SkillHostKind::claudeApp, SkillHostKind::chatgpt};
    return hosts;
}

// A host is launchable when runnableConnectorKind gives it a connector kind, and the note tells
// the user which case applies. The invocation is spelled by commandInvocationSyntax for the skill
// name "tolva".
WorkflowHostCard tolvaHostInvocationCard(SkillHostKind host) {
    const bool launchable = runnableConnectorKind(host).has_value();
    return {host, std::string(displayName(host)), commandInvocationSyntax(host, "tolva"), launchable,
            launchable ? "You can also start linked threads from inside Tolva."
                       : "Skill access inside the host."};
}

const std::array<WorkflowStep, 3>& tolvaWorkflowSteps() {
    // Adjacent literals join into one string per body at compile time, so the wrapped pieces add
    // no spaces or line breaks of their own.
    static constexpr std::array<WorkflowStep, 3> steps = {{
        {"1", "Find the right thread",
         "Search for a concrete topic such as prompt caching, branch naming, CI logs, or a specific repo "
         "path."},
        {"2", "Pull exact context",
         "Use `tolva get conversation <id>` or `tolva analyze usage --sync` when you need specifics instead "
         "of a "
         "vague summary."},
        {"3", "Spawn a linked thread from Tolva",
         "Use the connector picker at the bottom of any conversation. Tolva prepares a transcript preamble "
         "before "
         "it launches the new Codex, Claude Code, Gemini CLI, GitHub Copilot CLI, or OpenCode thread."},
    }};
    return steps;
}

const std::array<std::string_view, 3>& tolvaExamplePrompts() {
    static constexpr std::array<std::string_view, 3> prompts = {
        "Find my recent conversations about prompt caching and summarize what worked.",
        "Compare my Codex and Claude Code tool usage in this repo this week.",
        "Get the conversation where we fixed CI flakiness and use it as reference context for this thread."};
    return prompts;
}

void WorkflowGuide::setModel(QObject* model) {
    // Setting the same model again emits nothing, so bindings on modelChanged do not rerun.
    if (model == model_) return;
    model_ = model;
    emit modelChanged();
}

// The map keys must match the names the QML delegates read; a renamed key reads as undefined
// there.
QVariantList WorkflowGuide::commandExamples() const {
    QVariantList list;
    for (const auto& example : tolvaCommandExamples()) {
        list.append(QVariantMap{{"title", qtText(example.title)},
                                {"command", qtText(example.command)},
                                {"note", qtText(example.note)}});
    }
    return list;
}

QVariantList WorkflowGuide::hostCards() const {
    QVariantList list;
    for (SkillHostKind host : tolvaGuideHosts()) {
        const WorkflowHostCard card = tolvaHostInvocationCard(host);
        // launchable stays a bool so QML can test it directly rather than compare text.
        list.append(QVariantMap{{"name", qtText(card.name)},
                                {"invocation", qtText(card.invocation)},
                                {"launchable", card.launchable},
                                {"note", qtText(card.note)}});
    }
    return list;
}

QVariantList WorkflowGuide::steps() const {
    QVariantList list;
    for (const auto& step : tolvaWorkflowSteps()) {
        list.append(QVariantMap{
            {"number", qtText(step.number)}, {"title", qtText(step.title)}, {"body", qtText(step.body)}});
    }
    return list;
}

QStringList WorkflowGuide::prompts() const {
    QStringList list;
    for (std::string_view prompt : tolvaExamplePrompts()) list << qtText(prompt);
    return list;
}

// The skills manager belongs to the model; a model without it ignores the call.
void WorkflowGuide::openSkills() {
    // QPointer reads null once the model is destroyed, so a guide that outlives its model does
    // nothing. DirectConnection runs the method at once on this thread, and the false result of a
    // model lacking showSkillsManager is ignored.
    if (model_) QMetaObject::invokeMethod(model_, "showSkillsManager", Qt::DirectConnection);
}

}  // namespace tolva
