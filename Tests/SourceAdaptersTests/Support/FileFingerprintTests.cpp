#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Platform/Files.h"
#include "Platform/Numbers.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/FileFingerprint.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace AS = AdapterSupport;

void setModificationTime(const std::filesystem::path& file, long seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class FileFingerprintTest : public ::testing::Test {
protected:
    testing::TemporaryDirectory directory;
};

TEST_F(FileFingerprintTest, TimeWithOptionalSize) {
    const auto whole = directory.write("whole.jsonl", std::string(42, 'x'));
    const auto fraction = directory.write("fraction.jsonl", "");
    setModificationTime(whole, 1700000000, 0);
    setModificationTime(fraction, 1700000000, 250000000);

    const auto timeOnly = FileFingerprint::fileFingerprintMap({whole, fraction}, false);
    EXPECT_EQ(timeOnly.at(whole.string()), "1700000000.0");
    EXPECT_EQ(timeOnly.at(fraction.string()), "1700000000.25");

    const auto withSize = FileFingerprint::fileFingerprintMap({whole, fraction}, true);
    EXPECT_EQ(withSize.at(whole.string()), "1700000000.0:42");
    EXPECT_EQ(withSize.at(fraction.string()), "1700000000.25:0");

    // The same text from attributes read beforehand.
    EXPECT_EQ(FileFingerprint::fileFingerprint(files::status(whole), true), "1700000000.0:42");
    EXPECT_EQ(FileFingerprint::fileFingerprint(files::status(fraction), false), "1700000000.25");
    EXPECT_EQ(FileFingerprint::fileFingerprint(files::FileInfo{}, true), "0.0:0");
}

TEST_F(FileFingerprintTest, MissingFilesCountAsZeroAndDuplicatesMerge) {
    const auto missing = directory.path() / "gone.jsonl";
    EXPECT_EQ(FileFingerprint::fileFingerprintMap({missing}, false).at(missing.string()), "0.0");
    EXPECT_EQ(FileFingerprint::fileFingerprintMap({missing, missing}, true),
              (std::map<std::string, std::string>{{missing.string(), "0.0:0"}}));
}

TEST_F(FileFingerprintTest, KeysArePlainPaths) {
    const auto file = directory.write("a folder/caf\u00e9 notes.md", "x");
    const auto map = FileFingerprint::fileFingerprintMap({file}, false);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, directory.string() + "/a folder/caf\u00e9 notes.md");
}

TEST_F(FileFingerprintTest, PayloadRoundTripsExactTimes) {
    EXPECT_EQ(AS::jsonString(Json(FileFingerprint::fileFingerprintMap({}, true))), "{}");

    const auto file = directory.write("s.jsonl", "{}\n");
    setModificationTime(file, 1712345678, 123456789);
    const auto payload = AS::jsonString(Json(FileFingerprint::fileFingerprintMap({file}, false)));
    ASSERT_TRUE(payload);
    EXPECT_NE(payload->find("\\/"), std::string::npos);  // each "/" of a key escaped

    const auto parsed = parseJsonDocument(*payload);
    ASSERT_TRUE(parsed);
    const std::string stored = parsed->at(file.string()).get<std::string>();
    EXPECT_EQ(numbers::parseDouble(stored), files::status(file).modificationTime);
    EXPECT_NEAR(*numbers::parseDouble(stored), 1712345678.123456789, 1e-6);
}

}  // namespace
}  // namespace tolva
