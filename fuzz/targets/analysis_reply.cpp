// The deep analysis's reply parser: the JSON found in a model's reply, read as conversation scores
// and as recommendations.
#include "Analysis/AnalysisReplyParser.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    const std::string_view reply = fuzzing::textOf(data, size);
    std::size_t seen = extractJSON(reply).value_or("").size();
    seen += parseAnalysisResponse(reply).size();
    seen += parseRecommendationsResponse(reply).size();
    return seen == static_cast<std::size_t>(-1);
}
