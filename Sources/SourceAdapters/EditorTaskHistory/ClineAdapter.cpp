#include "SourceAdapters/Internal/EditorTaskHistory/ClineAdapter.h"

namespace tolva {

ClineAdapter::ClineAdapter()
    : EditorTaskHistoryAdapter({SourceKind::cline,
                                {"saoudrizwan.claude-dev"},
                                "Cline",
                                "cline-empty-",
                                "No Cline task history folders were found under ",
                                "cline-task-history"}) {}

}  // namespace tolva
