#pragma once
// Reads of whole records (only the fields query results show) through the query engine's own
// connection, decoded by the library's one decoder per record. Every read fetches the rows it is
// asked for and nothing else.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/Records.h"
#include "LibraryQueries/JSONValue.h"
#include "Platform/SQLiteConnection.h"

namespace tolva::LibraryRecordReads {

// Every installation, by display name in byte order (the library's order); with an id, only that one.
std::vector<SourceInstallation> installations(SQLiteConnection& library,
                                              const std::optional<std::string>& id = {});

// A conversation with the fields of the conversation item (stableID, installationID, sourceKind,
// title, subtitle, projectPath, createdAt, updatedAt, isHidden, messageCount), and its rowid.
struct ConversationWithRowid {
    std::int64_t rowid = 0;
    ConversationRecord conversation;
};
std::vector<ConversationWithRowid> conversationsByRowid(SQLiteConnection& library,
                                                        const std::vector<std::int64_t>& rowids);
std::optional<ConversationRecord> conversation(SQLiteConnection& library, const std::string& stableID);

// The facts of the conversations with their conversationID, factType and name (other fields empty),
// in no particular order.
std::vector<AnalyticsFact> facts(SQLiteConnection& library,
                                 const std::vector<std::string_view>& conversationIDs);

// The fact list of one conversation taken out of `facts` (for building its item).
std::vector<AnalyticsFact> factsOf(const std::vector<AnalyticsFact>& facts, std::string_view conversationID);

// One object per rowid of `rowids`, in their order, built from the row read with `select`
// ("SELECT rowid, … FROM table"; rowid first).
JSONValue::Array readObjects(SQLiteConnection& library, std::string_view select,
                             const std::vector<std::int64_t>& rowids,
                             const std::function<JSONValue(const SQLiteStatement&, std::size_t)>& build);

}  // namespace tolva::LibraryRecordReads
