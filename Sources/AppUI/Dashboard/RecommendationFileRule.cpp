#include "AppUI/Dashboard/RecommendationFileRule.h"

#include <sys/stat.h>

#include <QMimeDatabase>
#include <array>
#include <filesystem>

namespace tolva {
namespace {

constexpr std::string_view kUnknownType = "application/octet-stream";
constexpr std::string_view kEmptyFileType = "application/x-zerosize";

// Text the default application shows as text.
constexpr std::array<std::string_view, 11> kTextTypes = {
    "text/plain",       "text/markdown",      "text/x-markdown",
    "text/csv",         "text/x-log",         "text/tab-separated-values",
    "application/json", "application/x-yaml", "application/yaml",
    "application/toml", "text/x-toml"};
// Documents without macros.
constexpr std::array<std::string_view, 10> kDocumentTypes = {
    "application/pdf",
    "application/rtf",
    "text/rtf",
    "application/msword",
    "application/vnd.oasis.opendocument.text",
    "application/vnd.oasis.opendocument.spreadsheet",
    "application/vnd.oasis.opendocument.presentation",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation"};
// What a document's first bytes look like to a sniffer that does not open the container.
constexpr std::array<std::string_view, 2> kDocumentContainers = {"application/zip",
                                                                 "application/x-ole-storage"};

template <std::size_t N>
bool listsType(const std::array<std::string_view, N>& types, std::string_view type) {
    for (std::string_view t : types) {
        if (t == type) return true;
    }
    return false;
}

bool isText(std::string_view type) { return listsType(kTextTypes, type); }
bool isDocument(std::string_view type) { return listsType(kDocumentTypes, type); }

}  // namespace

bool isOpenableDocumentType(std::string_view nameType, std::string_view contentType) {
    const bool nameAllowed = nameType == kUnknownType || isText(nameType) || isDocument(nameType);
    if (!nameAllowed) return false;
    if (isText(contentType) || isDocument(contentType) || contentType == kEmptyFileType) return true;
    return listsType(kDocumentContainers, contentType) && isDocument(nameType);
}

RecommendationFileVerdict recommendationFileVerdict(std::string_view path,
                                                    const std::optional<RecommendationFileFacts>& facts) {
    if (path.empty() || path.front() != '/') return RecommendationFileVerdict::notAbsolute;
    if (!facts) return RecommendationFileVerdict::missing;
    if (!facts->isRegular) return RecommendationFileVerdict::notRegular;
    if (facts->isExecutable) return RecommendationFileVerdict::executable;
    if (!isOpenableDocumentType(facts->nameType, facts->contentType))
        return RecommendationFileVerdict::notADocument;
    return RecommendationFileVerdict::open;
}

std::optional<RecommendationFileFacts> probeRecommendationFile(std::string_view path) {
    // A NUL would make the checked path differ from the one opened.
    if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string text(path);
    const QString qtPath = QString::fromStdString(text);
    if (qtPath.toStdString() != text) return std::nullopt;  // not UTF-8: it could not be opened as named
    struct stat st {};
    if (::stat(text.c_str(), &st) != 0) return std::nullopt;
    RecommendationFileFacts facts;
    facts.isRegular = S_ISREG(st.st_mode);
    facts.isExecutable = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    std::error_code error;
    facts.resolvedPath = std::filesystem::canonical(text, error).string();
    if (error) return std::nullopt;
    if (!facts.isRegular) return facts;  // a FIFO's first bytes would block the window
    const QMimeDatabase types;
    const QString resolved = QString::fromStdString(facts.resolvedPath);
    facts.nameType = types.mimeTypeForFile(resolved, QMimeDatabase::MatchExtension).name().toStdString();
    facts.contentType = types.mimeTypeForFile(resolved, QMimeDatabase::MatchContent).name().toStdString();
    return facts;
}

RecommendationFileVerdict openRecommendationFile(std::string_view actionContext, FileOpener& opener) {
    const bool absolute = !actionContext.empty() && actionContext.front() == '/';
    const auto facts = absolute ? probeRecommendationFile(actionContext) : std::nullopt;
    const RecommendationFileVerdict verdict = recommendationFileVerdict(actionContext, facts);
    if (verdict == RecommendationFileVerdict::open) opener.open(facts->resolvedPath);
    return verdict;
}

}  // namespace tolva
