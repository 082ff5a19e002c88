#include "SourceAdapters/SourceAdapterRegistry.h"

#include <utility>

// Each adapter's header is included here when its adapter joins the default list.

namespace tolva {

namespace {

// The default adapter of one source, or nullptr while that source has no adapter yet. Each source
// has its own case, so adding an adapter changes one line of its own:
//     return std::make_shared<const CodexAdapter>();
std::shared_ptr<const ConversationSourceAdapter> defaultAdapter(SourceKind kind) {
    switch (kind) {
        case SourceKind::codex:
            return nullptr;
        case SourceKind::claude:
            return nullptr;
        case SourceKind::gemini:
            return nullptr;
        case SourceKind::copilot:
            return nullptr;
        case SourceKind::opencode:
            return nullptr;
        case SourceKind::conductor:
            return nullptr;
        case SourceKind::goose:
            return nullptr;
        case SourceKind::cline:
            return nullptr;
        case SourceKind::rooCode:
            return nullptr;
        case SourceKind::aider:
            return nullptr;
        case SourceKind::chatgpt:
            return nullptr;
        case SourceKind::claudeChats:
            return nullptr;
        case SourceKind::cursor:
            return nullptr;
        case SourceKind::claudeDesktop:
            return nullptr;
    }
    return nullptr;
}

}  // namespace

SourceAdapterRegistry::SourceAdapterRegistry(SourceAdapterList adapters) : adapters_(std::move(adapters)) {}

SourceAdapterList SourceAdapterRegistry::defaultAdapters() {
    SourceAdapterList adapters;
    for (SourceKind kind : allCases<SourceKind>()) {
        if (auto adapter = defaultAdapter(kind)) adapters.push_back(std::move(adapter));
    }
    return adapters;
}

}  // namespace tolva
