/*
 * Builds a whole-store adapter's cursor payload from its files' fingerprints, so a change in any
 * file's time or size changes the payload.
 */
#include "SourceAdapters/WebChatSupport.h"

#include "SourceAdapters/AdapterSupport.h"

namespace tolva::WebChatSupport {

std::string fingerprint(const std::vector<std::filesystem::path>& files) {
    const auto map = AdapterSupport::fileFingerprintMap(files, /*includeFileSize=*/true);
    return AdapterSupport::jsonString(Json(map)).value_or("{}");
}

}  // namespace tolva::WebChatSupport
