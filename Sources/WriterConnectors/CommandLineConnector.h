#pragma once
// What the five writer connectors share: each knows its tool's command lines, executable setting
// and status text; starting and continuing, the working folder and the run itself are the same for
// all. A connector checks nothing about its input (that the conversation is its tool's, that it is
// writable, that the prompt is not empty): the application decides when to continue and when to
// start. It refuses only what the tool would not receive as given: a conversation identifier the
// tool would parse as an option, a prompt the tool's options would swallow, and anything holding a
// NUL, which would cut an argument short.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/SourceAdapter.h"
#include "Platform/ProcessRunner.h"

namespace tolva {

class CommandLineConnector : public WritableConversationConnector {
public:
    // Runs the tool with the start arguments for the text to send: the seed's composed prompt when
    // a seed is given, else the prompt unchanged; in the seed conversation's project folder, when
    // there is one (else the application's working folder). A text the tool can't be given (see
    // promptRefusal; or one holding a NUL) is refused: the stream ends at once with
    // ConnectorSupport::Error::unsafePrompt and nothing runs.
    WriterEventStream startConversation(const std::string& prompt, const std::optional<ComposerSeed>& seed,
                                        const AppSettingsSnapshot& settings) const final;
    // Runs the tool with the continue arguments for the conversation's own identifier and the
    // prompt unchanged, in the conversation's project folder when it has one. An identifier that is
    // blank, starts with "-" or holds a NUL is refused with
    // ConnectorSupport::Error::unsafeConversationID, a prompt as for a start; nothing runs then.
    WriterEventStream continueConversation(const ConversationRecord& conversation, const std::string& prompt,
                                           const AppSettingsSnapshot& settings) const final;

    const std::shared_ptr<const ProcessRunning>& runner() const { return runner_; }

protected:
    explicit CommandLineConnector(std::shared_ptr<const ProcessRunning> runner)
        : runner_(std::move(runner)) {}

    // Shown while the tool runs.
    virtual std::string statusText() const = 0;
    // The setting's text exactly as stored: no trimming, no expansion of "~/".
    virtual const std::string& executable(const AppSettingsSnapshot& settings) const = 0;
    // The arguments put the prompt where the tool reads it as text whatever it starts with.
    virtual std::vector<std::string> startArguments(const std::string& text) const = 0;
    virtual std::vector<std::string> continueArguments(const std::string& conversationID,
                                                       const std::string& prompt) const = 0;
    // Why the tool can't be given `prompt` (a clause after "it", without the full stop); absent when
    // it can. Only a tool with no sure way to take such a prompt as text refuses one.
    virtual std::optional<std::string> promptRefusal(const std::string&) const { return std::nullopt; }

private:
    WriterEventStream run(const AppSettingsSnapshot& settings, std::vector<std::string> arguments,
                          const std::optional<std::string>& currentDirectory) const;
    std::optional<std::string> refusal(const std::string& prompt) const;

    std::shared_ptr<const ProcessRunning> runner_;
};

}  // namespace tolva
