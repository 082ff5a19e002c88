#pragma once
// Short, unlocalised age texts such as "5m" or "3d" for conversation rows.
#include <string>

#include "Platform/Date.h"

namespace tolva::CompactRelativeTimeFormatter {

// "now", "<n>m", "<n>h", "<n>d", "<n>w", "<n>mo" or "<n>y" for the age `relativeTo - since`.
// An age that is not finite or does not fit 64-bit whole seconds reads "now".
std::string string(Date since, Date relativeTo);

}  // namespace tolva::CompactRelativeTimeFormatter
