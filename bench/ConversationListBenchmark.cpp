// The sidebar's conversation list over 100,000 conversations (at --scale=1):
//
// In memory, 100,000 records in 400 project folders:
// - BuildRowsFlat, BuildRowsGrouped: laying out every row of the list (flat: one row per
//   conversation; grouped: each folder's header, first five conversations and overflow row);
// - EditsForOneMove: the edits between the flat rows before and after one conversation moved to the
//   top (what a pin or an update of an old conversation does).
//
// Over the large generated library (QueryLibrary.h) with the application model and its real
// services, the list model following it, flat and grouped:
// - ListFirstLayout: a list model starting to follow the loaded model (every row inserted);
// - ListSelection: another conversation selected: the list is laid out again and two rows change;
// - ListPin: one conversation pinned, until the model has re-sorted and the list moved its row.
// "edits" counts the signals the list sent its views per operation; "rows" the list's length.
//
// Links: AppUI BenchQueryLibrary
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "AppUI/Library/LibraryServiceBindings.h"
#include "AppUI/ListModels/KeyedListEdits.h"
#include "AppUI/Sidebar/ConversationListModel.h"
#include "AppUI/Sidebar/ConversationListRows.h"
#include "QueryLibrary.h"

namespace {

using namespace tolva;

bench::QueryLibraryOptions gLibrary;

constexpr int kProjects = 400;

std::vector<ConversationRecord> syntheticConversations() {
    std::vector<ConversationRecord> conversations(gLibrary.conversations());
    for (std::size_t i = 0; i < conversations.size(); ++i) {
        ConversationRecord& c = conversations[i];
        c.stableID = "codex:" + std::to_string(1'000'000 + i);
        c.sourceKind = static_cast<SourceKind>(i % 14);
        c.title = "Conversation about part " + std::to_string(i) + " of the importer";
        c.projectPath = "/work/project-" + std::to_string(i % kProjects);
        c.updatedAt = c.createdAt = 1'750'000'000.0 - static_cast<double>(i) * 60;
    }
    return conversations;
}

struct InMemoryList {
    InMemoryList() : conversations(syntheticConversations()) {
        groups = ConversationProjectGrouping::sections(conversations, {}, {}, {}, true);
    }
    std::vector<SidebarRow> rows(bool grouped) const {
        SidebarRowsInput input;
        input.conversations = &conversations;
        input.groups = &groups;
        input.groupByProject = grouped;
        input.collapsedGroupKeys = &none;
        input.expandedPreviewKeys = &none;
        input.pinnedConversationIDs = &none;
        return buildSidebarRows(input);
    }

    std::vector<ConversationRecord> conversations;
    std::vector<ConversationProjectGroup> groups;
    std::set<std::string> none;
};

std::vector<ListKey> keysOf(const std::vector<SidebarRow>& rows) {
    std::vector<ListKey> keys;
    keys.reserve(rows.size());
    for (const SidebarRow& row : rows) keys.push_back(row.key());
    return keys;
}

void BuildRowsFlat(benchmark::State& state) {
    const InMemoryList list;
    std::size_t rows = 0;
    for (auto _ : state) rows = list.rows(false).size();
    state.counters["rows"] = static_cast<double>(rows);
}

void BuildRowsGrouped(benchmark::State& state) {
    const InMemoryList list;
    std::size_t rows = 0;
    for (auto _ : state) rows = list.rows(true).size();
    state.counters["rows"] = static_cast<double>(rows);
}

void EditsForOneMove(benchmark::State& state) {
    // Keys view the rows' records: the list before the move keeps records of its own.
    const InMemoryList original;
    const std::vector<SidebarRow> beforeRows = original.rows(false);
    const std::vector<ListKey> before = keysOf(beforeRows);
    InMemoryList list;
    // The conversation seven tenths down the list moves to the top, at any scale.
    const auto mover =
        list.conversations.begin() + static_cast<std::ptrdiff_t>(list.conversations.size() * 7 / 10);
    std::rotate(list.conversations.begin(), mover, mover + 1);
    const std::vector<SidebarRow> moved = list.rows(false);
    std::size_t edits = 0;
    for (auto _ : state) edits = keyedListEdits(before, keysOf(moved), 256).size();
    state.counters["edits"] = static_cast<double>(edits);
}

// --- Over the library, with the application model ---

std::unique_ptr<AppModel> loadedModel(bool grouped) {
    AppRuntimeEnvironment environment(gLibrary.home);
    AppModelServices services;
    services.libraryOpener = std::make_shared<TolvaLibraryOpener>();
    auto model = std::make_unique<AppModel>(nullptr, environment, std::move(services),
                                            environment.standardUserDefaults(), 1800, std::nullopt);
    if (model->startupError()) throw std::runtime_error(*model->startupError());
    model->settingsStore().update([grouped](AppSettingsSnapshot& s) {
        s.groupConversationsByProject = grouped;
        s.pinnedConversationIDs.clear();
    });
    bool done = false;
    model->library().reloadFromDatabase([&] { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();  // the settings change
    return model;
}

struct EditCounter {
    explicit EditCounter(QAbstractItemModel& list) {
        const auto count = [this] { ++edits; };
        QObject::connect(&list, &QAbstractItemModel::rowsInserted, count);
        QObject::connect(&list, &QAbstractItemModel::rowsRemoved, count);
        QObject::connect(&list, &QAbstractItemModel::rowsMoved, count);
        QObject::connect(&list, &QAbstractItemModel::modelReset, count);
        QObject::connect(&list, &QAbstractItemModel::dataChanged, count);
    }
    int edits = 0;
};

void report(benchmark::State& state, const ConversationListModel& list, int edits) {
    state.counters["rows"] = list.rowCount();
    state.counters["edits"] = benchmark::Counter(edits, benchmark::Counter::kAvgIterations);
}

void ListFirstLayout(benchmark::State& state) {
    auto model = loadedModel(state.range(0) == 1);
    ConversationListModel list;
    EditCounter counter(list);
    for (auto _ : state) {
        list.setAppModel(model.get());
        state.PauseTiming();
        list.setAppModel(nullptr);
        state.ResumeTiming();
    }
    list.setAppModel(model.get());
    report(state, list, counter.edits / 2);
}

void ListSelection(benchmark::State& state) {
    auto model = loadedModel(state.range(0) == 1);
    ConversationListModel list;
    list.setAppModel(model.get());
    EditCounter counter(list);
    const std::string first = model->library().conversations().front().stableID;
    const std::string second = model->library().conversations()[1].stableID;
    bool toggle = false;
    for (auto _ : state) {
        toggle = !toggle;
        model->library().selectConversation(std::optional<std::string>(toggle ? second : first));
    }
    report(state, list, counter.edits);
}

void ListPin(benchmark::State& state) {
    auto model = loadedModel(state.range(0) == 1);
    ConversationListModel list;
    list.setAppModel(model.get());
    EditCounter counter(list);
    const std::string pinned =
        model->library().conversations()[model->library().conversations().size() / 2].stableID;
    for (auto _ : state) {
        bool resorted = false;
        auto connection = QObject::connect(&model->library(), &LibraryFeature::conversationsChanged,
                                           [&] { resorted = true; });
        model->settingsStore().update([&](AppSettingsSnapshot& settings) {
            if (!settings.pinnedConversationIDs.erase(pinned)) settings.pinnedConversationIDs.insert(pinned);
        });
        while (!resorted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        QObject::disconnect(connection);
    }
    report(state, list, counter.edits);
}

BENCHMARK(BuildRowsFlat)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildRowsGrouped)->Unit(benchmark::kMillisecond);
BENCHMARK(EditsForOneMove)->Unit(benchmark::kMillisecond);
// Argument 0: flat; 1: grouped by project.
BENCHMARK(ListFirstLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ListSelection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ListPin)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    gLibrary = bench::takeQueryLibraryOptions(argc, argv, rest);
    QCoreApplication application(argc, argv);
    return bench::runOverQueryLibrary(gLibrary, rest);
}
