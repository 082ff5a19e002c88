#include "SourceAdapters/FileFingerprint.h"

#include "Platform/Numbers.h"

namespace tolva::AdapterSupport {

std::string fileFingerprint(const files::FileInfo& info, bool includeFileSize) {
    // An unreadable file counts as time 0 and size 0.
    const double modificationTime = info.exists ? info.modificationTime : 0;
    const std::uint64_t size = info.exists ? info.size : 0;
    std::string value = numbers::shortestText(modificationTime, /*wholeWithPointZero=*/true);
    if (includeFileSize) {
        value += ':';
        value += std::to_string(size);
    }
    return value;
}

std::map<std::string, std::string> fileFingerprintMap(const std::vector<std::filesystem::path>& files,
                                                      bool includeFileSize) {
    std::map<std::string, std::string> fingerprints;
    for (const auto& file : files) {
        fingerprints.insert_or_assign(file.string(), fileFingerprint(files::status(file), includeFileSize));
    }
    return fingerprints;
}

}  // namespace tolva::AdapterSupport
