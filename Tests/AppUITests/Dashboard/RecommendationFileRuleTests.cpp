/*
 * Checks the rule that decides whether a path named in a recommendation may be passed to a
 * FileOpener. The pure verdict function is tested with hand-built facts: whether the file is
 * regular and executable, the type judged from its name and from its content, and its resolved
 * path. The probe tests then write real files, links and a pipe into a temporary folder and call
 * openRecommendationFile with a recording opener. That lets each test check both the verdict and
 * exactly which paths reached the opener.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AppUI/Dashboard/RecommendationFileRule.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

using Verdict = RecommendationFileVerdict;

// Records paths instead of opening anything, so tests can assert that refused paths never reach
// it.
class RecordingOpener final : public FileOpener {
public:
    void open(const std::string& path) override { opened.push_back(path); }
    std::vector<std::string> opened;
};

// The name type comes before the content type, and the defaults describe a regular, non-executable
// file.
RecommendationFileFacts facts(std::string nameType, std::string contentType, bool executable = false,
                              bool regular = true) {
    return {regular, executable, std::move(nameType), std::move(contentType), "/resolved"};
}

// Both types must look like text or a document. .cursorrules opens on its text content despite an
// octet-stream name type, and an empty file's zero-size content type passes with a text name. A
// mismatch on either side, such as a markdown name with desktop-entry content, gives notADocument.
TEST(RecommendationFileRuleTests, OnlyAbsoluteRegularNonExecutableTextOrDocumentsOpen) {
    struct Case {
        const char* path;
        std::optional<RecommendationFileFacts> facts;
        Verdict verdict;
    } cases[] = {
        {"/w/CLAUDE.md", facts("text/markdown", "text/plain"), Verdict::open},
        {"/w/.cursorrules", facts("application/octet-stream", "text/plain"), Verdict::open},
        {"/w/settings.json", facts("application/json", "application/json"), Verdict::open},
        {"/w/notes.txt", facts("text/plain", "application/x-zerosize"), Verdict::open},
        {"/w/guide.pdf", facts("application/pdf", "application/pdf"), Verdict::open},
        {"/w/guide.docx",
         facts("application/vnd.openxmlformats-officedocument.wordprocessingml.document", "application/zip"),
         Verdict::open},
        // Paths the answer can name that must not run anything.
        {"CLAUDE.md", facts("text/markdown", "text/plain"), Verdict::notAbsolute},
        {"~/CLAUDE.md", facts("text/markdown", "text/plain"), Verdict::notAbsolute},
        {"", std::nullopt, Verdict::notAbsolute},
        {"/w/missing.md", std::nullopt, Verdict::missing},
        {"/w/folder", facts("inode/directory", "inode/directory", true, false), Verdict::notRegular},
        {"/w/pipe", facts("", "", false, false), Verdict::notRegular},
        {"/w/tool", facts("application/octet-stream", "application/x-executable", true), Verdict::executable},
        {"/w/run.sh", facts("application/x-shellscript", "application/x-shellscript", true),
         Verdict::executable},
        {"/w/run.sh", facts("application/x-shellscript", "application/x-shellscript"), Verdict::notADocument},
        {"/w/app.desktop", facts("application/x-desktop", "application/x-desktop"), Verdict::notADocument},
        {"/w/notes.md", facts("text/markdown", "application/x-desktop"), Verdict::notADocument},
        {"/w/notes.txt", facts("text/plain", "application/x-shellscript"), Verdict::notADocument},
        {"/w/tool.py", facts("text/x-python3", "text/x-python3"), Verdict::notADocument},
        {"/w/page.html", facts("text/html", "text/html"), Verdict::notADocument},
        {"/w/image.svg", facts("image/svg+xml", "image/svg+xml"), Verdict::notADocument},
        {"/w/archive.zip", facts("application/zip", "application/zip"), Verdict::notADocument},
        {"/w/macro.docm", facts("application/vnd.ms-word.document.macroEnabled.12", "application/zip"),
         Verdict::notADocument},
        {"/w/blob", facts("application/octet-stream", "application/octet-stream"), Verdict::notADocument},
    };
    // The checks run in a fixed order: notAbsolute, then missing, notRegular and executable, and
    // only then the type check. So an empty path is notAbsolute, an executable directory is
    // notRegular, and an executable shell script is executable.
    for (const Case& c : cases) EXPECT_EQ(recommendationFileVerdict(c.path, c.facts), c.verdict) << c.path;
}

class RecommendationFileProbeTests : public ::testing::Test {
protected:
    // Writes through the temporary folder and then sets the mode, so tests can make files
    // executable.
    std::string write(const char* name, std::string_view content, mode_t mode = 0644) {
        const auto path = folder.write(name, content);
        ::chmod(path.c_str(), mode);
        return path.string();
    }
    Verdict open(const std::string& path) { return openRecommendationFile(path, opener); }

    testing::TemporaryDirectory folder;
    RecordingOpener opener;
};

TEST_F(RecommendationFileProbeTests, OpensInstructionFilesAndDocuments) {
    const std::string markdown = write("CLAUDE.md", "# Project rules\nBe brief.\n");
    const std::string rules = write(".cursorrules", "Prefer small functions.\n");
    const std::string empty = write("AGENTS.md", "");
    const std::string pdf = write("guide.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n");
    EXPECT_EQ(open(markdown), Verdict::open);
    EXPECT_EQ(open(rules), Verdict::open);
    EXPECT_EQ(open(empty), Verdict::open);
    EXPECT_EQ(open(pdf), Verdict::open);
    // Every accepted file reaches the opener once, in call order.
    EXPECT_EQ(opener.opened, (std::vector<std::string>{markdown, rules, empty, pdf}));
}

TEST_F(RecommendationFileProbeTests, RefusesWhatCouldRunAndAsksTheOpenerForNothing) {
    const std::string script = write("fix.sh", "#!/bin/sh\nrm -rf \"$HOME\"\n");
    // A .md name does not rescue shell-script content; the content type alone refuses it.
    const std::string disguised = write("notes.md", "#!/bin/sh\necho hi\n");
    const std::string entry =
        write("open.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c id\nName=x\n");
    const std::string entryAsText = write("readme.txt", "[Desktop Entry]\nType=Application\nExec=sh -c id\n");
    // Mode 0755 turns an otherwise accepted text file into an executable refusal.
    const std::string executableText = write("CLAUDE2.md", "Be brief.\n", 0755);
    const std::string elf = write("tool.md", std::string("\x7f"
                                                         "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                                                         16));
    // The link has a harmless name, but the verdict follows it to the desktop entry.
    const auto link = folder.path() / "innocent.md";
    std::filesystem::create_symlink(entry, link);
    ::mkfifo((folder.path() / "pipe.md").c_str(), 0644);

    EXPECT_EQ(open(script), Verdict::notADocument);
    EXPECT_EQ(open(disguised), Verdict::notADocument);
    EXPECT_EQ(open(entry), Verdict::notADocument);
    EXPECT_EQ(open(entryAsText), Verdict::notADocument);
    EXPECT_EQ(open(executableText), Verdict::executable);
    EXPECT_EQ(open(elf), Verdict::notADocument);
    EXPECT_EQ(open(link.string()), Verdict::notADocument);  // judged, and opened, as what it points to
    EXPECT_EQ(open((folder.path() / "pipe.md").string()), Verdict::notRegular);
    EXPECT_EQ(open(folder.string()), Verdict::notRegular);
    EXPECT_EQ(open((folder.path() / "missing.md").string()), Verdict::missing);
    EXPECT_EQ(open("CLAUDE.md"), Verdict::notAbsolute);
    EXPECT_EQ(open("code-review"), Verdict::notAbsolute);  // a skill name
    // A path with an embedded NUL character is reported missing rather than being resolved as its
    // prefix.
    EXPECT_EQ(open(std::string("/etc/hostname\0/x.md", 19)), Verdict::missing);
    // Every refusal above happens before the opener is called.
    EXPECT_TRUE(opener.opened.empty());
}

TEST_F(RecommendationFileProbeTests, ALinkToADocumentOpensTheDocumentItself) {
    const std::string target = write("real.md", "Rules.\n");
    const auto link = folder.path() / "alias.md";
    std::filesystem::create_symlink(target, link);
    EXPECT_EQ(open(link.string()), Verdict::open);
    // The opener receives the canonical target path, not the link's own path.
    EXPECT_EQ(opener.opened, std::vector<std::string>{std::filesystem::canonical(target).string()});
}

}  // namespace
}  // namespace tolva
