#include "LibraryQueries/TolvaDateCoding.h"

#include "Platform/Calendar.h"

namespace tolva::TolvaDateCoding {

std::string string(Date date) { return calendar::formatISO8601(date, true); }

std::optional<Date> date(std::string_view text) { return calendar::parseISO8601(text, true); }

}  // namespace tolva::TolvaDateCoding
