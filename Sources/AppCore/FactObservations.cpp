/*
 * Feeds each JSON value to the model, tool, invocation, prompt and number collectors. After every
 * value it clears the embedded-document cache, because cached strings are keyed by address.
 * addMessages hands the records to the tool and invocation collectors and copies the system-role
 * messages. absorb merges another instance's collectors and system messages into this one.
 */
#include "AppCore/FactObservations.h"

#include <iterator>
#include <utility>

namespace tolva {

void FactObservations::addBlobLine(const Json& line, const std::optional<std::string>& sourcePath) {
    models_.collect(line, embedded_);
    // Blob lines belong to no message, so the tool collector gets no message index. The prompt
    // collector receives the blob's source path instead of the embedded cache.
    tools_.collect(line, embedded_, std::nullopt);
    invocations_.collect(line, embedded_);
    prompts_.collect(line, sourcePath);
    numbers_.collect(line, embedded_);
    walked();
}

void FactObservations::addBlobLineElement(const Json& element, const std::optional<std::string>& sourcePath,
                                          int depth) {
    models_.collect(element, embedded_, depth);
    tools_.collect(element, embedded_, std::nullopt, depth);
    invocations_.collect(element, embedded_, depth);
    prompts_.collect(element, sourcePath);
    numbers_.collect(element, embedded_, depth);
    walked();
}

bool FactObservations::looksIntoEveryMember(const Json& object) {
    // False exactly for the objects InvocationNameCollector::isInvocation accepts.
    return !InvocationNameCollector::isInvocation(object);
}

void FactObservations::addMessageJson(std::size_t messageIndex, const Json& value) {
    // Unlike blob lines, message JSON is not given to the prompt collector.
    models_.collect(value, embedded_);
    tools_.collect(value, embedded_, messageIndex);
    invocations_.collect(value, embedded_);
    numbers_.collect(value, embedded_);
    walked();
}

// The documents held in the value's strings go with it: the next value may reuse its addresses.
void FactObservations::walked() { embedded_.clear(); }

void FactObservations::addMessages(const std::vector<const MessageRecord*>& messages) {
    tools_.addMessages(messages);
    invocations_.addMessages(messages);
    for (const MessageRecord* message : messages) {
        // System messages are copied, so they outlive the records they came from.
        if (message->role == ConversationRole::system) systemMessages_.push_back(*message);
    }
}

void FactObservations::absorb(FactObservations&& other) {
    models_.absorb(std::move(other.models_));
    tools_.absorb(std::move(other.tools_));
    invocations_.absorb(std::move(other.invocations_));
    prompts_.absorb(std::move(other.prompts_));
    // The number collector absorbs from an lvalue reference; every other collector takes the other
    // side's state by move.
    numbers_.absorb(other.numbers_);
    systemMessages_.insert(systemMessages_.end(), std::make_move_iterator(other.systemMessages_.begin()),
                           std::make_move_iterator(other.systemMessages_.end()));
}

}  // namespace tolva
