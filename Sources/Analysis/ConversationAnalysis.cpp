#include "Analysis/ConversationAnalysis.h"

namespace tolva {

void to_json(Json& j, const ConversationAnalysis& v) {
    j = Json{{"conversationID", v.conversationID},
             {"frustrationScore", v.frustrationScore},
             {"errorScore", v.errorScore},
             {"issueCategory", v.issueCategory},
             {"summary", v.summary}};
    if (v.keyQuote) j["keyQuote"] = *v.keyQuote;
    if (v.suggestedAction) j["suggestedAction"] = *v.suggestedAction;
}

}  // namespace tolva
