#pragma once
// The analysis reports the dashboard's pictures show: a realistic report over a year and more of
// work, and an empty one, each with the loading and deep analysis state of the screen.
#include <memory>
#include <string>

#include "AppUI/Dashboard/AnalysisDashboard.h"

namespace tolva::shots {

// The dashboard of a named scenario ("realistic", "empty", "loading", …), at a fixed date and in
// a fixed locale and time zone so the pictures are the same every run. Absent for an unknown name.
std::unique_ptr<AnalysisDashboard> shotDashboard(const std::string& scenario);

}  // namespace tolva::shots
