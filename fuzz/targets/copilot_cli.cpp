// The GitHub Copilot CLI adapter over one session's event log.
#include "FuzzSupport.h"
#include "SourceAdapters/CopilotCLI/CopilotCLIAdapter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    const fuzzing::FuzzHome& home = fuzzing::FuzzHome::shared();
    home.clear();
    home.write(".copilot/session-state/s/events.jsonl", fuzzing::textOf(data, size));
    fuzzing::importFirstInstallation(CopilotCLIAdapter());
    return 0;
}
