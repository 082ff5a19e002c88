#pragma once
// The source adapter for the Roo Code editor extension, whose tasks live in its global storage of
// each Visual Studio Code family editor, under either of the identifiers it has been published as.
#include "SourceAdapters/Internal/EditorTaskHistory/EditorTaskHistoryAdapter.h"

namespace tolva {

class RooCodeAdapter final : public EditorTaskHistoryAdapter {
public:
    RooCodeAdapter();
};

}  // namespace tolva
