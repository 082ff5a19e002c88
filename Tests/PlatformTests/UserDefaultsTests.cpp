/*
 * Tests a key-value store kept as one JSON object in a file. Every read goes back to the file, and
 * writes create an owner-only file and folders. A missing or malformed file reads as empty and is
 * replaced whole by the next write. A failed write is swallowed, and separate stores writing one
 * file from several threads must lose no key.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/UserDefaults.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

using testing::TemporaryDirectory;

unsigned permissions(const std::filesystem::path& path) {
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Masks off the file-type bits, so only the permission, setuid, setgid and sticky bits are
    // compared.
    return st.st_mode & 07777;
}

std::filesystem::path defaultsFile(const TemporaryDirectory& home) {
    return home.path() / "Library" / "Application Support" / "Tolva" / UserDefaults::kFileName;
}

TEST(UserDefaults, MissingFileReadsAsEmptyAndReadingWritesNothing) {
    TemporaryDirectory home;
    const UserDefaults defaults(defaultsFile(home));
    EXPECT_EQ(defaults.data("Tolva.AppSettingsSnapshot"), std::nullopt);
    EXPECT_FALSE(defaults.boolValue("Tolva.didDismissOnboarding"));
    EXPECT_FALSE(defaults.contains("Tolva.didDismissOnboarding"));
    // Reading must create nothing, not even the first folder of the path.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Library"));
}

TEST(UserDefaults, StoresValuesOwnerOnlyAsOneJsonObject) {
    TemporaryDirectory home;
    UserDefaults defaults(defaultsFile(home));
    const std::string snapshot = R"({"anthropicAPIKey":"sk-secret","sidebarWidth":360})";
    defaults.setData("Tolva.AppSettingsSnapshot", snapshot);
    defaults.setBool("Tolva.didInstallBundledSkills", true);

    EXPECT_EQ(defaults.data("Tolva.AppSettingsSnapshot"), snapshot);
    EXPECT_TRUE(defaults.boolValue("Tolva.didInstallBundledSkills"));
    // The file must be 0600, and each folder made on the way, Library included, 0700.
    EXPECT_EQ(permissions(defaults.file()), 0600u);
    EXPECT_EQ(permissions(defaults.file().parent_path()), 0700u);
    EXPECT_EQ(permissions(home.path() / "Library"), 0700u);

    // On disk the data value must be a JSON string and the flag a JSON boolean, with nothing else
    // stored.
    const auto stored = parseJsonDocument(files::readRegularFile(defaults.file()).value_or(""));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored,
              (Json{{"Tolva.AppSettingsSnapshot", snapshot}, {"Tolva.didInstallBundledSkills", true}}));
}

TEST(UserDefaults, ReadsFreshFromTheFileEachTime) {
    TemporaryDirectory home;
    const UserDefaults reader(defaultsFile(home));
    UserDefaults writer(defaultsFile(home));
    writer.setBool("Tolva.tolva.didDismissWelcome", true);
    EXPECT_TRUE(reader.boolValue("Tolva.tolva.didDismissWelcome"));

    // Another process rewrites the file.
    files::writeFileAtomically(reader.file(), R"({"Tolva.tolva.didDismissWelcome":false})");
    // Nothing is cached: a rewrite from outside the store shows on the next read, and a stored
    // false still counts as present.
    EXPECT_FALSE(reader.boolValue("Tolva.tolva.didDismissWelcome"));
    EXPECT_TRUE(reader.contains("Tolva.tolva.didDismissWelcome"));
}

TEST(UserDefaults, ValuesOfAnotherTypeReadAsAbsent) {
    TemporaryDirectory home;
    UserDefaults defaults(defaultsFile(home));
    defaults.setBool("flag", true);
    defaults.setData("bytes", "true");
    // A read of the wrong kind gives the empty answer, while contains still reports that the key
    // exists.
    EXPECT_EQ(defaults.data("flag"), std::nullopt);
    EXPECT_FALSE(defaults.boolValue("bytes"));
    EXPECT_TRUE(defaults.contains("flag"));
    EXPECT_TRUE(defaults.contains("bytes"));
}

TEST(UserDefaults, RemoveDeletesOnlyThatKey) {
    TemporaryDirectory home;
    UserDefaults defaults(defaultsFile(home));
    defaults.setBool("a", true);
    defaults.setBool("b", true);
    defaults.remove("a");
    defaults.remove("never-set");
    EXPECT_FALSE(defaults.contains("a"));
    EXPECT_TRUE(defaults.boolValue("b"));
}

TEST(UserDefaults, MalformedFileReadsAsEmptyAndIsReplacedOnWrite) {
    const std::string malformed[] = {
        "not json", "[1,2]", "\"text\"", "{\"a\":", "{\"k\":\"\xff\"}", std::string(100000, '['), "",
    };
    for (const std::string& content : malformed) {
        TemporaryDirectory home;
        home.write("Library/Application Support/Tolva/UserDefaults.json", content);
        UserDefaults defaults(defaultsFile(home));
        EXPECT_FALSE(defaults.contains("k"));
        defaults.setBool("k", true);
        EXPECT_TRUE(defaults.boolValue("k"));
    }
}

TEST(UserDefaults, AFailedWriteLeavesThingsAsTheyWereWithoutThrowing) {
    TemporaryDirectory home;
    // A file named Library blocks a folder the store must create, so the write fails without an
    // exception and leaves no key.
    home.write("Library", "a file where the folder should be");
    UserDefaults defaults(defaultsFile(home));
    EXPECT_NO_THROW(defaults.setBool("k", true));
    EXPECT_FALSE(defaults.contains("k"));
}

TEST(UserDefaults, ConcurrentWritersInOneProcessLoseNoKey) {
    TemporaryDirectory home;
    constexpr int kThreads = 8;
    constexpr int kKeysPerThread = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&home, t] {
            UserDefaults defaults(defaultsFile(home));  // separate stores on one file share the lock
            for (int k = 0; k < kKeysPerThread; ++k)
                defaults.setBool(std::to_string(t) + "." + std::to_string(k), true);
        });
    }
    for (auto& thread : threads) thread.join();
    const UserDefaults defaults(defaultsFile(home));
    for (int t = 0; t < kThreads; ++t) {
        // All 8 × 10 = 80 keys must survive, so no writer may replace the file with a copy that
        // misses another thread's keys.
        for (int k = 0; k < kKeysPerThread; ++k)
            EXPECT_TRUE(defaults.boolValue(std::to_string(t) + "." + std::to_string(k)));
    }
}

}  // namespace
}  // namespace tolva
