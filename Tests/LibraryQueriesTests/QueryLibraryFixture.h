#pragma once
// A library in a temporary home folder, written through the library database's own writes, with a
// query service over it; record builders with plain defaults; and readers of query results.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "JSONValuePrinter.h"
#include "LibraryQueries/AnalyticsQueryService.h"
#include "LibrarySync/ImportPipeline.h"
#include "Persistence/TolvaDatabase.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::testing {

class QueryLibrary {
public:
    QueryLibrary();
    ~QueryLibrary();

    TolvaDatabase& db() { return *db_; }
    AnalyticsQueryService& service() { return *service_; }
    const AppRuntimeEnvironment& environment() const { return environment_; }

    // Stores the batch as an import would (facts are derived from its messages).
    void store(const SourceImportBatch& batch) { ImportPipeline::replaceImportBatch(*db_, batch); }
    // Runs SQL on the library file directly, for rows no import writes (odd stored values, facts
    // the extractor never derives).
    void execute(const std::string& sql);
    // Adds a fact as the import never derives one (observed apart from its conversation's update,
    // or without a number).
    void insertFact(const std::string& conversationID, AnalyticsFactType type, const std::string& name,
                    Date observedAt, std::optional<double> value = std::nullopt);

private:
    TemporaryDirectory home_;
    AppRuntimeEnvironment environment_;
    std::unique_ptr<TolvaDatabase> db_;
    std::unique_ptr<AnalyticsQueryService> service_;
};

SourceInstallation makeInstallation(const std::string& id, SourceKind kind = SourceKind::claude,
                                    const std::string& displayName = "Installation");
ConversationRecord makeConversation(const std::string& stableID, const SourceInstallation& installation,
                                    Date updatedAt = 1000, const std::string& title = "Title");
MessageRecord makeMessage(const ConversationRecord& conversation, std::int64_t ordinal,
                          const std::string& text, Date createdAt = 1000,
                          ConversationRole role = ConversationRole::user);
// A message whose metadata names a model (a model fact of its conversation).
MessageRecord modelMessage(const ConversationRecord& conversation, std::int64_t ordinal,
                           const std::string& model);
// A message whose raw event is a call of the tool (a tool fact of its conversation).
MessageRecord toolMessage(const ConversationRecord& conversation, std::int64_t ordinal,
                          const std::string& tool);
// A message whose metadata carries one number (e.g. "latency_ms", "output_tokens").
MessageRecord numberMessage(const ConversationRecord& conversation, std::int64_t ordinal,
                            const std::string& key, double value);

SourceImportBatch makeBatch(const SourceInstallation& installation,
                            std::vector<ConversationRecord> conversations,
                            std::vector<MessageRecord> messages = {});

// Readers of result JSON; a missing key fails the test with an exception.
const JSONValue& member(const JSONValue& value, const std::string& key);
std::string text(const JSONValue& value, const std::string& key);
double number(const JSONValue& value, const std::string& key);
const JSONValue::Array& array(const JSONValue& value, const std::string& key);
// The string member `key` of each element of the array `arrayKey`.
std::vector<std::string> column(const JSONValue& value, const std::string& arrayKey,
                                const std::string& key = "id");
std::vector<std::string> strings(const JSONValue& array);

}  // namespace tolva::testing
