/*
 * Builds the list of adapters the app uses by default. `defaultAdapters` walks every `SourceKind`
 * in `allCases` order, asks `defaultAdapter` for that kind's adapter and keeps each one that is
 * not null. The registry constructor stores whatever list it is given, so a caller can pass this
 * default list or a different one. Adapters are held as `shared_ptr` to const, so one instance can
 * be shared by several owners without being changed.
 */
#include "SourceAdapters/SourceAdapterRegistry.h"

#include <utility>

// Each adapter's header is included here when its adapter joins the default list.
#include "SourceAdapters/Aider/AiderAdapter.h"
#include "SourceAdapters/ClaudeChats/ClaudeChatsAdapter.h"
#include "SourceAdapters/ClaudeCode/ClaudeCodeAdapter.h"
#include "SourceAdapters/ClaudeDesktop/ClaudeDesktopAdapter.h"
#include "SourceAdapters/Codex/CodexAdapter.h"
#include "SourceAdapters/Conductor/ConductorAdapter.h"
#include "SourceAdapters/CopilotCLI/CopilotCLIAdapter.h"
#include "SourceAdapters/Cursor/CursorAdapter.h"
#include "SourceAdapters/GeminiCLI/GeminiCLIAdapter.h"
#include "SourceAdapters/Goose/GooseAdapter.h"
#include "SourceAdapters/Internal/ChatGPT/ChatGPTAdapter.h"
#include "SourceAdapters/Internal/EditorTaskHistory/ClineAdapter.h"
#include "SourceAdapters/Internal/EditorTaskHistory/RooCodeAdapter.h"
#include "SourceAdapters/OpenCode/OpenCodeAdapter.h"

namespace tolva {

namespace {

// The default adapter of one source, or nullptr while that source has no adapter yet. Each source
// has its own case, so adding an adapter changes one line of its own:
//     return std::make_shared<const CodexAdapter>();
std::shared_ptr<const ConversationSourceAdapter> defaultAdapter(SourceKind kind) {
    // There is no `default` label, so a compiler that warns on unhandled enumerators can flag a
    // new `SourceKind` left without a case.
    switch (kind) {
        case SourceKind::codex:
            return std::make_shared<const CodexAdapter>();
        case SourceKind::claude:
            return std::make_shared<const ClaudeCodeAdapter>();
        case SourceKind::gemini:
            return std::make_shared<const GeminiCLIAdapter>();
        case SourceKind::copilot:
            return std::make_shared<const CopilotCLIAdapter>();
        case SourceKind::opencode:
            return std::make_shared<const OpenCodeAdapter>();
        case SourceKind::conductor:
            return std::make_shared<const ConductorAdapter>();
        case SourceKind::goose:
            return std::make_shared<const GooseAdapter>();
        case SourceKind::cline:
            return std::make_shared<const ClineAdapter>();
        case SourceKind::rooCode:
            return std::make_shared<const RooCodeAdapter>();
        case SourceKind::aider:
            return std::make_shared<const AiderAdapter>();
        case SourceKind::chatgpt:
            return std::make_shared<const ChatGPTAdapter>();
        case SourceKind::claudeChats:
            return std::make_shared<const ClaudeChatsAdapter>();
        case SourceKind::cursor:
            return std::make_shared<const CursorAdapter>();
        case SourceKind::claudeDesktop:
            return std::make_shared<const ClaudeDesktopAdapter>();
    }
    // Reached only for a kind that has no case above; `defaultAdapters` skips the null result.
    return nullptr;
}

}  // namespace

// The list is taken by value and moved in, so passing a temporary copies no pointers.
SourceAdapterRegistry::SourceAdapterRegistry(SourceAdapterList adapters) : adapters_(std::move(adapters)) {}

SourceAdapterList SourceAdapterRegistry::defaultAdapters() {
    SourceAdapterList adapters;
    // The list follows `allCases` order, not the order of the switch cases.
    for (SourceKind kind : allCases<SourceKind>()) {
        if (auto adapter = defaultAdapter(kind)) adapters.push_back(std::move(adapter));
    }
    return adapters;
}

}  // namespace tolva
