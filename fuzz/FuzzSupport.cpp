#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace tolva::fuzzing {

namespace fs = std::filesystem;

namespace {

fs::path makeRoot() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tolva-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

}  // namespace

FuzzHome& FuzzHome::shared() {
    static FuzzHome home;
    return home;
}

FuzzHome::FuzzHome() : root_(makeRoot()), environment_(root_) {}

FuzzHome::~FuzzHome() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

fs::path FuzzHome::write(std::string_view relativePath, std::string_view bytes) const {
    const fs::path file = root_ / relativePath;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

void FuzzHome::clear() const {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(root_, ignored)) fs::remove_all(entry.path(), ignored);
}

void importFirstInstallation(const ConversationSourceAdapter& adapter) {
    const FuzzHome& home = FuzzHome::shared();
    const auto installations = adapter.discoverInstallations(home.settings(), home.environment());
    if (installations.empty()) return;
    const SourceImportBatch batch = adapter.importBatch(installations.front(), home.context());
    std::size_t touched = 0;
    for (const auto& conversation : batch.conversations) touched += conversation.title.size();
    for (const auto& message : batch.messages) touched += message.text.size();
    for (const auto& blob : batch.rawBlobs) touched += blob.content.size();
    if (touched == static_cast<std::size_t>(-1)) std::abort();
}

}  // namespace tolva::fuzzing
