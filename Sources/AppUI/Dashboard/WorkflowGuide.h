#pragma once
// The workflow guide's constant content: how to use Tolva from other tools through its read-only
// command line, its bundled skill inside the skill hosts, and linked-thread hand-off. The guide
// shows only these tables and reads nothing from the library, the settings or the skill scan.
// QML: WorkflowGuide { model: … }, whose "Open Skills" asks the model to show the skills manager.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <array>
#include <string>
#include <string_view>

#include "AppCore/SkillHostKind.h"

namespace tolva {

struct WorkflowCommandExample {
    std::string_view title;
    std::string_view command;  // shown character for character
    std::string_view note;
};

struct WorkflowHostCard {
    SkillHostKind host;
    std::string name;
    std::string invocation;  // "$tolva" on Codex, "/tolva" elsewhere
    bool launchable;         // the host's own tool can be launched by hand-off
    std::string_view note;
};

struct WorkflowStep {
    std::string_view number;
    std::string_view title;
    std::string_view body;
};

// The three command examples, in order.
const std::array<WorkflowCommandExample, 3>& tolvaCommandExamples();
// The eight skill hosts in the guide's order (not the enumeration's).
const std::array<SkillHostKind, 8>& tolvaGuideHosts();
// A host's card: its name, how the "tolva" skill is invoked there, and whether hand-off can
// launch it.
WorkflowHostCard tolvaHostInvocationCard(SkillHostKind host);
// The steps of "Reference other conversations", in number order.
const std::array<WorkflowStep, 3>& tolvaWorkflowSteps();
// The example prompts of the guide sheet, in order.
const std::array<std::string_view, 3>& tolvaExamplePrompts();

class WorkflowGuide : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application model; "Open Skills" calls its showSkillsManager().
    Q_PROPERTY(QObject* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QVariantList commandExamples READ commandExamples CONSTANT)  // title, command, note
    Q_PROPERTY(QVariantList hostCards READ hostCards CONSTANT)  // name, invocation, launchable, note
    Q_PROPERTY(QVariantList steps READ steps CONSTANT)          // number, title, body
    Q_PROPERTY(QStringList prompts READ prompts CONSTANT)

public:
    using QObject::QObject;

    QObject* model() const { return model_; }
    void setModel(QObject* model);

    QVariantList commandExamples() const;
    QVariantList hostCards() const;
    QVariantList steps() const;
    QStringList prompts() const;

    // Switches the window to the skills manager (which scans when no skills are loaded).
    Q_INVOKABLE void openSkills();

signals:
    void modelChanged();

private:
    QPointer<QObject> model_;
};

}  // namespace tolva
