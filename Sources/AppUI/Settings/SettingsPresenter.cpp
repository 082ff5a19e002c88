#include "AppUI/Settings/SettingsPresenter.h"

#include "AppCore/EnumText.h"
#include "AppUI/Desktop/QtDesktopServices.h"
#include "AppUI/Settings/SettingsModelBridge.h"
#include "AppUI/Settings/SettingsRules.h"

namespace tolva {
namespace {

constexpr int kTabCount = 4;

// The part of a row key after its prefix ("root:codex" → "codex"); absent for another prefix.
std::optional<std::string> keyValue(const QString& key, const char* prefix) {
    const std::string text = key.toStdString();
    const std::string_view head(prefix);
    if (text.rfind(head, 0) != 0) return std::nullopt;
    return text.substr(head.size());
}

// The source of a root field's key ("root:codex"); absent for another key.
std::optional<SourceKind> rootFieldKind(const QString& key) {
    const auto raw = keyValue(key, "root:");
    return raw ? enumFromRaw<SourceKind>(*raw) : std::nullopt;
}

}  // namespace

SettingsPresenter::SettingsPresenter(QObject* parent)
    : SettingsPresenter(SettingsPresenterServices{}, parent) {}

SettingsPresenter::SettingsPresenter(SettingsPresenterServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    if (!services_.openPanel) services_.openPanel = std::make_shared<QtOpenPanel>();
    if (!services_.clock) services_.clock = std::make_shared<SystemClock>();
}

SettingsPresenter::~SettingsPresenter() {
    if (model_ && active_) model_->library().showSyncDates(false);
}

void SettingsPresenter::setModel(AppModel* model) {
    if (model == model_) return;
    for (auto& connection : connections_) disconnect(connection);
    // The Health page's dates of last sync are kept fresh while the window shows them.
    if (model_ && active_) model_->library().showSyncDates(false);
    if (model && active_) model->library().showSyncDates(true);
    model_ = model;
    modelBridge_ = model ? std::make_unique<SettingsModelBridge>(&model->library()) : nullptr;
    if (model) {
        LibraryFeature* library = &model->library();
        connections_[0] =
            connect(library, &LibraryFeature::libraryChanged, this, &SettingsPresenter::rebuild);
        connections_[1] = connect(model, &AppModel::settingsChanged, this, &SettingsPresenter::rebuild);
        connections_[2] =
            connect(library, &LibraryFeature::selectedKindsChanged, this, &SettingsPresenter::rebuild);
    }
    emit modelChanged();
    rebuild();
}

void SettingsPresenter::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    if (model_) model_->library().showSyncDates(active);
    if (!active_) rootDrafts_.clear();  // shown again, the fields show what is stored
    emit activeChanged();
    rebuild();
}

void SettingsPresenter::setSelectedTab(int tab) {
    if (tab < 0 || tab >= kTabCount || tab == selectedTab_) return;
    selectedTab_ = tab;
    emit selectedTabChanged();
}

SettingsActions* SettingsPresenter::actions() {
    return services_.actions ? services_.actions.get() : modelBridge_.get();
}

void SettingsPresenter::rebuild() {
    if (!model_ || !active_) return;
    const AppSettingsSnapshot& settings = model_->settingsStore().snapshot();
    const Date now = services_.clock->now();

    std::vector<ArchivedFolder> folders;
    if (SettingsActions* calls = actions()) {
        for (std::string& path : calls->archivedProjectPaths()) {
            std::string name = calls->projectFolderDisplayName(path);
            folders.push_back({std::move(path), std::move(name)});
        }
    }
    libraryRows_.setRows(libraryPageRows({settings, model_->library().selectedKinds(), folders,
                                          model_->library().archivedConversations(), now}));
    pathsRows_.setRows(pathsPageRows(settings, model_->library().installations(), rootDrafts_));
    adaptersRows_.setRows(adaptersPageRows(settings, model_->environment().cursorImportDirectory,
                                           model_->environment().settingsFileURL));
    healthRows_.setRows(
        healthPageRows(model_->library().installations(), model_->library().diagnostics(), now));
}

void SettingsPresenter::setToggle(const QString& key, bool isOn) {
    const auto name = keyValue(key, "toggle:");
    if (!model_ || !name) return;
    for (const auto& field : settingsToggleFields()) {
        if (field.name == *name) writeSetting(model_->settingsStore(), field.member, isOn);
    }
}

void SettingsPresenter::setText(const QString& key, const QString& text) {
    if (!model_) return;
    if (const auto name = keyValue(key, "text:")) {
        for (const auto& field : settingsCommandFields()) {
            if (field.name == *name) writeSetting(model_->settingsStore(), field.member, text.toStdString());
        }
    } else if (const auto kind = rootFieldKind(key)) {
        rootDrafts_[*kind] = {text.toStdString(), std::nullopt};
    }
}

void SettingsPresenter::finishText(const QString& key, const QString& text) {
    const auto kind = rootFieldKind(key);
    if (!model_ || !kind) return;
    const std::string typed = text.toStdString();
    if (auto problem = rootFieldProblem(typed, model_->environment())) {
        rootDrafts_[*kind] = {typed, std::move(problem)};
        return rebuild();
    }
    const bool hadDraft = rootDrafts_.erase(*kind) > 0;
    AppSettingsSnapshot applied = model_->settingsStore().snapshot();
    applyRootFieldText(applied, *kind, typed);
    // Leaving a field unchanged applies nothing: no refresh of every source.
    if (applied.customRoots != model_->settingsStore().snapshot().customRoots) {
        model_->settingsStore().update(
            [&](AppSettingsSnapshot& settings) { settings.customRoots = applied.customRoots; });
    } else if (hadDraft) {
        rebuild();
    }
}

void SettingsPresenter::setSourceSelected(const QString& kind, bool isOn) {
    const auto source = enumFromRaw<SourceKind>(kind.toStdString());
    if (!model_ || !source) return;
    model_->library().setSelectedKinds(toggledSourceFilter(model_->library().selectedKinds(), *source, isOn));
}

void SettingsPresenter::stepBudget(int direction) {
    if (!model_ || direction == 0) return;
    const std::int64_t budget = model_->settingsStore().snapshot().seedContextCharacterBudget;
    const std::int64_t next = CharacterBudgetStepper::stepped(budget, direction);
    if (next != budget)
        writeSetting(model_->settingsStore(), &AppSettingsSnapshot::seedContextCharacterBudget, next);
}

void SettingsPresenter::runAction(const QString& key) {
    if (!model_) return;
    if (key == QLatin1String(kImportFilesAction)) {
        chooseCursorFiles();
    } else if (key == QLatin1String(kRefreshSourcesAction)) {
        // A press while a refresh runs is queued by the model as one more run.
        model_->library().refreshAll();
    } else if (key == QLatin1String(kRemoveAPIKeyAction)) {
        model_->settings().setAnthropicAPIKey({});
    }
}

void SettingsPresenter::unarchive(const QString& key) {
    SettingsActions* calls = actions();
    if (!calls) return;
    if (const auto path = keyValue(key, "folder:")) {
        calls->unarchiveProjectFolder(*path);
    } else if (const auto id = keyValue(key, "conversation:")) {
        calls->unarchiveConversation(*id);
    }
}

// The dialog's result is handed to the model whole, in the order received; a cancelled or failed
// dialog does nothing.
void SettingsPresenter::chooseCursorFiles() {
    showCursorImporter_ = true;
    emit showCursorImporterChanged();
    const OpenPanelRequest request{
        "Import Cursor Markdown Exports", {"Markdown and plain text (*.md *.markdown *.txt *.text)"}, true};
    QPointer<SettingsPresenter> self(this);
    services_.openPanel->present(request, [self](std::optional<std::vector<std::filesystem::path>> files) {
        if (!self) return;
        self->showCursorImporter_ = false;
        emit self->showCursorImporterChanged();
        SettingsActions* calls = self->actions();
        if (files && !files->empty() && calls) calls->importCursorMarkdownFiles(*files);
    });
}

}  // namespace tolva
