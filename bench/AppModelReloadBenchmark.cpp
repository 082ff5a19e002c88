// The application model's reload over the large generated library (100,000 conversations at
// --scale=1, see QueryLibrary.h), with the real library services and worker pool:
//
// - FirstReload: a new model's first reload, which reads, sorts, groups and publishes everything and
//   reads the selected conversation's detail;
// - ReloadUnchanged: a reload when nothing changed (the backstop's and the search's common case):
//   the lists are read and sorted again, nothing is published and the detail is not read again;
// - ReloadAfterSearch: a reload whose search text alternates between all and one word, so that the
//   list and its groups change every time;
// - Repin: a pin, which sorts both lists again and regroups them (off the GUI thread).
//
// Each reports the wall time per operation; "gui_ms" is the part spent on the GUI thread (the
// event loop handing the results over and publishing them). Flags: --scale=F, --library=DIR.
//
// Links: AppUI BenchQueryLibrary
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppUI/AppModel.h"
#include "AppUI/Library/LibraryServiceBindings.h"
#include "QueryLibrary.h"

namespace {

using namespace tolva;

bench::QueryLibraryOptions gLibrary;

std::unique_ptr<AppModel> makeModel() {
    AppRuntimeEnvironment environment(gLibrary.home);
    AppModelServices services;
    services.libraryOpener = std::make_shared<TolvaLibraryOpener>();
    auto model = std::make_unique<AppModel>(nullptr, environment, std::move(services),
                                            environment.standardUserDefaults(), 1800, std::nullopt);
    if (model->startupError()) throw std::runtime_error(*model->startupError());
    return model;
}

// The GUI thread's event loop, timing every event it hands over (results of background work
// arrive as events).
class TimingApplication final : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        QElapsedTimer handling;
        handling.start();
        const bool handled = QCoreApplication::notify(receiver, event);
        busyMilliseconds += static_cast<double>(handling.nsecsElapsed()) / 1e6;
        return handled;
    }
    double busyMilliseconds = 0;
};

TimingApplication& application() { return *static_cast<TimingApplication*>(QCoreApplication::instance()); }

// Runs the event loop until the reload has ended; returns the milliseconds the GUI thread spent
// handling events meanwhile.
double reload(AppModel& model) {
    bool done = false;
    const double before = application().busyMilliseconds;
    model.library().reloadFromDatabase([&] { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return application().busyMilliseconds - before;
}

void report(benchmark::State& state, double guiMilliseconds, const AppModel& model) {
    state.counters["gui_ms"] = benchmark::Counter(guiMilliseconds, benchmark::Counter::kAvgIterations);
    state.counters["conversations"] = static_cast<double>(model.library().conversations().size());
}

void FirstReload(benchmark::State& state) {
    double gui = 0;
    std::unique_ptr<AppModel> model;
    for (auto _ : state) {
        state.PauseTiming();
        model.reset();
        model = makeModel();
        state.ResumeTiming();
        gui += reload(*model);
    }
    report(state, gui, *model);
}

void ReloadUnchanged(benchmark::State& state) {
    auto model = makeModel();
    reload(*model);
    double gui = 0;
    for (auto _ : state) gui += reload(*model);
    report(state, gui, *model);
}

void ReloadAfterSearch(benchmark::State& state) {
    auto model = makeModel();
    reload(*model);
    double gui = 0;
    bool searching = false;
    for (auto _ : state) {
        searching = !searching;
        model->library().setSearchText(std::string(searching ? bench::kSearchWord : ""));
        gui += reload(*model);  // the search's own reload is overtaken by this one
    }
    report(state, gui, *model);
}

void Repin(benchmark::State& state) {
    auto model = makeModel();
    reload(*model);
    const std::string pinned = model->library().conversations().back().stableID;
    double gui = 0;
    for (auto _ : state) {
        const double before = application().busyMilliseconds;
        bool regrouped = false;
        auto connection = QObject::connect(
            &model->library(), &LibraryFeature::conversationProjectGroupsChanged, [&] { regrouped = true; });
        model->settingsStore().update([&](AppSettingsSnapshot& settings) {
            if (!settings.pinnedConversationIDs.erase(pinned)) settings.pinnedConversationIDs.insert(pinned);
        });
        while (!regrouped) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(connection);
        gui += application().busyMilliseconds - before;
    }
    report(state, gui, *model);
}

BENCHMARK(FirstReload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReloadUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReloadAfterSearch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Repin)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    gLibrary = bench::takeQueryLibraryOptions(argc, argv, rest);
    TimingApplication application(argc, argv);
    return bench::runOverQueryLibrary(gLibrary, rest);
}
