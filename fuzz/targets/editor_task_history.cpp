// One Cline task folder whose four task files are the fields of the input: the metadata, the three
// message lists (objects, texts holding JSON, any other element), roles, dates and blobs.
#include "FuzzSupport.h"
#include "SourceAdapters/EditorTaskHistory/EditorTaskHistorySupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    const auto& home = fuzzing::FuzzHome::shared();
    home.clear();
    const auto field = fuzzing::fields(fuzzing::textOf(data, size), 4);
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (!field[i].empty())
            home.write("tasks/t1/" + std::string(EditorTaskHistorySupport::taskFileNames[i]), field[i]);
    }
    EditorTaskHistorySupport::UnreadableTaskFile unreadable;
    const auto task = EditorTaskHistorySupport::importTaskDirectory(home.path("tasks/t1"), SourceKind::cline,
                                                                    "cline:/fuzz", &unreadable);
    return fuzzing::touch(task) + unreadable.reason.size() == static_cast<std::size_t>(-1);
}
