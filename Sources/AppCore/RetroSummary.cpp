/*
 * Gives the retro report rows their lower-cased identities and codes RecommendationType as its raw
 * text through the shared enumeration helpers.
 */
#include "AppCore/RetroSummary.h"

#include "AppCore/EnumJson.h"
#include "Platform/UnicodeText.h"

namespace tolva {

// Rows whose names differ only in letter case share one id.
std::string RetroFacetSummary::id() const { return text::lowercased(name); }
std::string RetroModelUsageSummary::id() const { return text::lowercased(modelName); }
std::string RetroProjectUsageSummary::id() const { return text::lowercased(name); }
std::string RetroModelSpeedSummary::id() const { return text::lowercased(modelName); }
std::string QualityBreakdown::id() const { return text::lowercased(name); }

void to_json(Json& j, RecommendationType v) { encodeEnumText(j, v); }
void from_json(const Json& j, RecommendationType& v) { decodeEnumText(j, v, "RecommendationType"); }

}  // namespace tolva
