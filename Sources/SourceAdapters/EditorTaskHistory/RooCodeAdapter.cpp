#include "SourceAdapters/Internal/EditorTaskHistory/RooCodeAdapter.h"

namespace tolva {

RooCodeAdapter::RooCodeAdapter()
    : EditorTaskHistoryAdapter({SourceKind::rooCode,
                                {"rooveterinaryinc.roo-cline", "rooveterinaryinc.roo-code"},
                                "Roo Code",
                                "roo-empty-",
                                "No Roo Code task history folders were found under ",
                                "roo-task-history"}) {}

}  // namespace tolva
