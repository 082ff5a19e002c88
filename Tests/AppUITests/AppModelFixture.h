#pragma once
// A model over fakes in a temporary home: background work runs when the test says (tasks), the
// library is the fake opener's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsStore.h"
#include "AppUI/AppModel.h"
#include "AppUIFakes.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::testing {

class AppModelFixture : public ::testing::Test {
protected:
    std::unique_ptr<AppModel> makeModel(
        std::shared_ptr<AppSettingsStore> store = nullptr, double cacheTTL = 1800,
        std::optional<std::chrono::milliseconds> backstop = std::chrono::seconds(5)) {
        AppModelServices services{opener, skillInstaller, tasks, clock};
        return std::make_unique<AppModel>(std::move(store), environment, std::move(services), defaults,
                                          cacheTTL, backstop);
    }
    // Delivers queued settings changes and runs all background work they start.
    void settle() { tasks->runAll(); }

    static ConversationRecord conversation(std::string id, Date updatedAt,
                                           std::string project = "/work/app") {
        ConversationRecord c;
        c.stableID = id;
        c.sourceConversationID = id;
        c.title = "Conversation " + id;
        c.projectPath = std::move(project);
        c.createdAt = updatedAt;
        c.updatedAt = updatedAt;
        return c;
    }
    // The permission bits of a file or folder.
    static unsigned fileMode(const std::filesystem::path& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 0777;
    }
    static std::vector<std::string> ids(const std::vector<ConversationRecord>& conversations) {
        std::vector<std::string> result;
        for (const auto& c : conversations) result.push_back(c.stableID);
        return result;
    }

    TemporaryDirectory home;
    AppRuntimeEnvironment environment{home.path()};
    UserDefaults defaults = environment.standardUserDefaults();
    std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();
    std::shared_ptr<FakeSkillInstaller> skillInstaller = std::make_shared<FakeSkillInstaller>();
    std::shared_ptr<ManualTasks> tasks = std::make_shared<ManualTasks>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
};

}  // namespace tolva::testing
