/*
 * Builds the change markers that import cursors compare. fileFingerprintMap takes one status per
 * path and turns each into a modification-time text, with the size appended when asked.
 * contentDigest hashes content itself, for changes that a file's status cannot show.
 */
#include "SourceAdapters/Support/FileFingerprint.h"

#include <cstdint>

#include "Platform/Numbers.h"

namespace tolva::FileFingerprint {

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

std::string contentDigest(std::string_view content) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : content) {
        // Each byte is XORed in first and multiplied after. The cast keeps bytes of 0x80 and above
        // from sign-extending.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    // The digits are filled from the right, four bits at a time, so a hash of 0xff gives
    // "00000000000000ff".
    for (int i = 15; i >= 0; --i, hash >>= 4) text[static_cast<std::size_t>(i)] = kDigits[hash & 0xf];
    return text;
}

}  // namespace tolva::FileFingerprint
