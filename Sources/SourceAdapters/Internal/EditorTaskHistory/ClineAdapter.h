#pragma once
// The source adapter for the Cline editor extension, whose tasks live in its global storage
// ("saoudrizwan.claude-dev") of each Visual Studio Code family editor.
#include "SourceAdapters/Internal/EditorTaskHistory/EditorTaskHistoryAdapter.h"

namespace tolva {

class ClineAdapter final : public EditorTaskHistoryAdapter {
public:
    ClineAdapter();
};

}  // namespace tolva
