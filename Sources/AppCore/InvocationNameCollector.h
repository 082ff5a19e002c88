#pragma once
// Which slash commands and skills a conversation used: found by fixed patterns in user and
// assistant text and in the arguments of tool invocations inside the blob lines and the messages'
// JSON. Internal to the fact extractor; each result is a distinct-name list in the current
// locale's case-insensitive order.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/FactExtraction.h"

namespace tolva::InvocationNameCollector {

struct InvocationNames {
    std::vector<std::string> commands;
    std::vector<std::string> skills;
};

// Both lists from one walk of the conversation's JSON and one pass over its messages' text.
InvocationNames extractCommandsAndSkills(const FactExtraction::ParsedConversation& parsed);

// Whether the walk, outside any invocation, takes `object` for a tool invocation: of its members it
// then looks at the argument values alone.
bool isInvocation(const Json& object);

// The same walk one JSON value at a time (blob lines and messages' JSON in any order), the
// messages' text at the end.
class InvocationCollector {
public:
    // `depth` counts the containers enclosing the value (an element of a document's array is at 1).
    void collect(const Json& value, FactExtraction::EmbeddedDocuments& embedded, int depth = 0);
    // Takes in what another collector of the same conversation found.
    void absorb(InvocationCollector&& other);
    // Takes in the names in the text of those of the messages that are the user's or the
    // assistant's; the conversation's messages may come in as many pieces as needed.
    void addMessages(const std::vector<const MessageRecord*>& messages);
    // Both lists.
    InvocationNames finish() &&;
    // addMessages of the conversation's whole list, then finish.
    InvocationNames finish(const std::vector<const MessageRecord*>& messages) &&;

private:
    std::set<std::string> commands_, skills_;
};

// Command names in a text: "/commands/<name>.md" paths and "/<name>" words (an optional
// "<namespace>:" before the name is dropped); a word followed by "/" is a path and names nothing.
std::set<std::string> extractCommandNames(std::string_view text);
// Skill names in a text: "/skills/<name>/SKILL.md" paths, "$<name>" tokens (not environment
// variables such as $API_KEY) and phrases such as "use the <name> skill" (not "using that skill":
// a determiner or pronoun is no name).
std::set<std::string> extractSkillNames(std::string_view text);
// Skill names in an invocation argument: the skill paths only.
std::set<std::string> extractSkillNamesFromInvocationString(std::string_view text);

}  // namespace tolva::InvocationNameCollector
