#pragma once
// Which file a recommendation's button may open. The path comes from the messages API's answer,
// which the analysed conversations can steer, and opening a file hands it to the desktop's default
// application: an executable, a script or a desktop entry would run. So only an absolute path to
// an existing, regular, non-executable file whose type is plain text or a document is opened;
// anything else is ignored without a message, like a path that names no file.
#include <optional>
#include <string>
#include <string_view>

namespace tolva {

// What is known of the file a path names (after following symbolic links).
struct RecommendationFileFacts {
    bool isRegular = false;
    bool isExecutable = false;  // any execute bit
    std::string nameType;       // MIME type by file name; "application/octet-stream" when unknown
    std::string contentType;    // MIME type by the first bytes
    std::string resolvedPath;   // absolute, links resolved: what gets opened
};

enum class RecommendationFileVerdict { open, notAbsolute, missing, notRegular, executable, notADocument };

// The rule on a path and the facts of its file (absent: nothing there).
RecommendationFileVerdict recommendationFileVerdict(std::string_view path,
                                                    const std::optional<RecommendationFileFacts>& facts);
// True for the plain-text and document types the rule lets through.
bool isOpenableDocumentType(std::string_view nameType, std::string_view contentType);

// The facts of the file at `path` (stat, then the MIME database); absent when nothing is there or
// the path cannot be read as text.
std::optional<RecommendationFileFacts> probeRecommendationFile(std::string_view path);

// Opens a file in the desktop's default application (the model's workspace, in the window).
class FileOpener {
public:
    virtual ~FileOpener() = default;
    virtual void open(const std::string& absolutePath) = 0;
};

// Opens what `actionContext` names when the rule allows it; returns the verdict.
RecommendationFileVerdict openRecommendationFile(std::string_view actionContext, FileOpener& opener);

}  // namespace tolva
