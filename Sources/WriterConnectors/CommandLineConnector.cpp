/*
 * Implements the start and continue paths shared by the command-line writer connectors. Each path
 * checks what would be passed to the tool and turns a refusal into a stream that fails at once.
 * Otherwise it builds the subclass's arguments and hands them, with the executable setting, the
 * status text, the connector's runner and the working folder, to ConnectorSupport::streamCommand.
 */
#include "WriterConnectors/CommandLineConnector.h"

#include "Platform/UnicodeText.h"
#include "WriterConnectors/ConnectorSupport.h"

namespace tolva {
namespace {

// Any NUL byte counts, wherever it sits in the text.
bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// The identifier goes where the tool parses options; one that starts with "-" would become a flag,
// and a blank one would make the tool start something else than the conversation asked for.
bool isSafeConversationID(const std::string& conversationID) {
    return !text::isBlank(conversationID) && !conversationID.starts_with('-') && !holdsNul(conversationID);
}

// The refused stream carries only the error; no started event comes before it.
WriterEventStream refused(const ConnectorSupport::Error& error) {
    return ConnectorSupport::failedStream(std::make_exception_ptr(error));
}

}  // namespace

WriterEventStream CommandLineConnector::startConversation(const std::string& prompt,
                                                          const std::optional<ComposerSeed>& seed,
                                                          const AppSettingsSnapshot& settings) const {
    // The refusal check below runs on the text actually sent, so with a seed it is the composed
    // prompt that is checked, not the typed one.
    const std::string text = seed ? seed->composedPrompt() : prompt;
    if (auto reason = refusal(text)) return refused(ConnectorSupport::Error::unsafePrompt(kind(), *reason));
    return run(settings, startArguments(text), seed ? seed->sourceConversation.projectPath : std::nullopt);
}

WriterEventStream CommandLineConnector::continueConversation(const ConversationRecord& conversation,
                                                             const std::string& prompt,
                                                             const AppSettingsSnapshot& settings) const {
    // The identifier is checked before the prompt, so when both are bad the error names the
    // identifier.
    if (!isSafeConversationID(conversation.sourceConversationID)) {
        return refused(
            ConnectorSupport::Error::unsafeConversationID(kind(), conversation.sourceConversationID));
    }
    if (auto reason = refusal(prompt)) return refused(ConnectorSupport::Error::unsafePrompt(kind(), *reason));
    return run(settings, continueArguments(conversation.sourceConversationID, prompt),
               conversation.projectPath);
}

std::optional<std::string> CommandLineConnector::refusal(const std::string& prompt) const {
    // NUL is checked here before the subclass hook, so no promptRefusal override ever sees a
    // prompt that holds one.
    if (holdsNul(prompt)) return "holds a NUL character, which would cut it short";
    return promptRefusal(prompt);
}

WriterEventStream CommandLineConnector::run(const AppSettingsSnapshot& settings,
                                            std::vector<std::string> arguments,
                                            const std::optional<std::string>& currentDirectory) const {
    return ConnectorSupport::streamCommand(kind(), statusText(), runner_, executable(settings),
                                           std::move(arguments), currentDirectory);
}

}  // namespace tolva
