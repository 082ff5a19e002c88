#pragma once
// The ordered list of source adapters a sync runs: discovery and import follow this order.
//
// The module's entry point. Each source's adapter and the readers of its formats live in a folder
// named after the source (Cline and Roo Code share EditorTaskHistory/); the reading helpers that
// several sources share are in Support/. Headers that only this module and its tests include are
// under Internal/, in folders of the same names.
#include <memory>
#include <vector>

#include "AppCore/SourceAdapter.h"

namespace tolva {

using SourceAdapterList = std::vector<std::shared_ptr<const ConversationSourceAdapter>>;

class SourceAdapterRegistry {
public:
    // The registry over `adapters`, in the order given; fixed from then on.
    explicit SourceAdapterRegistry(SourceAdapterList adapters = defaultAdapters());

    // The adapters, read-only, in registry order.
    const SourceAdapterList& adapters() const { return adapters_; }

    // One adapter per source, in SourceKind order (codex, claude, gemini, …, claudeDesktop), each
    // built anew with its default construction. Adapters are stateless, so the list may be shared.
    static SourceAdapterList defaultAdapters();

private:
    SourceAdapterList adapters_;
};

}  // namespace tolva
