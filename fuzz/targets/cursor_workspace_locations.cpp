// Where Cursor's workspaces lie: location texts, file URIs and location values (texts and editor
// URI objects) turned into local paths, and the transcript folder name of a path. Nothing here
// reads a file.
#include "FuzzSupport.h"
#include "Platform/FileURI.h"
#include "SourceAdapters/Cursor/CursorTranscript.h"
#include "SourceAdapters/Cursor/CursorWorkspaceLocations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    const std::string_view text = fuzzing::textOf(data, size);
    std::size_t seen = CursorWorkspaceLocations::decodedLocalPath(text).value_or("").size();
    seen += FileURI::localPath(text).value_or("").size();
    seen += CursorTranscript::transcriptDirectoryName(std::string(text)).size();
    if (const auto value = parseJsonValue(text)) {
        seen += CursorWorkspaceLocations::localPath(&*value).value_or("").size();
        const Json project{{"workspace", *value}};
        // A "workspace" member naming a workspace file would be read: only texts and URI objects.
        if (!value->is_object() || !value->contains("workspace"))
            seen += CursorWorkspaceLocations::projectPath(project, {{"ws1", "/Users/me/app"}})
                        .value_or("")
                        .size();
    }
    return seen == static_cast<std::size_t>(-1);
}
