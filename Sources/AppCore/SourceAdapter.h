#pragma once
// The contracts between the parts that know a foreign tool and those that do not.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsSnapshot.h"
#include "AppCore/ImportValues.h"
#include "Platform/Channel.h"

namespace tolva {

// What an adapter is given with every import request.
struct SourceImportContext {
    AppSettingsSnapshot settings;
    AppRuntimeEnvironment environment;
    std::optional<ImportCursor> existingCursor;
};

// One adapter per source. Stateless: all it knows of earlier imports comes from the cursor.
// Operations may block on file and database reads; they are called one at a time.
class ConversationSourceAdapter {
public:
    virtual ~ConversationSourceAdapter() = default;

    // The source this adapter reads; the same on every call.
    virtual SourceKind kind() const = 0;

    // Every store of this source on disk, each with `kind` equal to kind(); empty when the source
    // is absent or switched off. Never fails.
    virtual std::vector<SourceInstallation> discoverInstallations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const = 0;

    // The complete current picture of one installation that discoverInstallations produced.
    // Problems inside a readable store are diagnostics in the batch; throws tolva::Error only
    // when the installation cannot be imported at all.
    virtual SourceImportBatch importBatch(const SourceInstallation& installation,
                                          const SourceImportContext& context) const = 0;
};

// The events of one connector run, in order; the channel ends normally after `completed` or with
// the run's error.
using WriterEventStream = std::shared_ptr<Channel<WriterEvent>>;

// One connector per command-line tool that a hand-off can launch. The returned stream is live at
// once; failures arrive through it.
class WritableConversationConnector {
public:
    virtual ~WritableConversationConnector() = default;
    virtual ConnectorKind kind() const = 0;
    virtual WriterEventStream continueConversation(const ConversationRecord& conversation,
                                                   const std::string& prompt,
                                                   const AppSettingsSnapshot& settings) const = 0;
    virtual WriterEventStream startConversation(const std::string& prompt,
                                                const std::optional<ComposerSeed>& seed,
                                                const AppSettingsSnapshot& settings) const = 0;
};

}  // namespace tolva
