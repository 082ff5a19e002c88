#pragma once
// Reads of whole records (only the fields query results show) through the query service's own
// connection. Every read fetches the rows it is asked for and nothing else.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "AppCore/Records.h"
#include "LibraryServices/JSONValue.h"
#include "LibraryServices/LibraryReader.h"

namespace tolva::LibraryRecordReads {

// Every installation, by display name in byte order (the library's order); with an id, only that one.
std::vector<SourceInstallation> installations(LibraryReader& reader,
                                              const std::optional<std::string>& id = {});

// A conversation with the fields of the conversation item (stableID, installationID, sourceKind,
// title, subtitle, projectPath, createdAt, updatedAt, isHidden, messageCount), and its rowid.
struct ConversationWithRowid {
    std::int64_t rowid = 0;
    ConversationRecord conversation;
};
std::vector<ConversationWithRowid> conversationsByRowid(LibraryReader& reader,
                                                        const std::vector<std::int64_t>& rowids);
std::optional<ConversationRecord> conversation(LibraryReader& reader, const std::string& stableID);

// The facts of the conversations with their conversationID, factType and name (other fields empty),
// in no particular order. A stored fact type outside the thirteen reads as `tool`.
std::vector<AnalyticsFact> facts(LibraryReader& reader, const std::vector<std::string_view>& conversationIDs);

// The fact list of one conversation taken out of `facts` (for building its item).
std::vector<AnalyticsFact> factsOf(const std::vector<AnalyticsFact>& facts, std::string_view conversationID);

// One object per rowid of `rowids`, in their order, built from the row read with `select`
// ("SELECT rowid, … FROM table"; rowid first).
JSONValue::Array readObjects(
    LibraryReader& reader, std::string_view select, const std::vector<std::int64_t>& rowids,
    const std::function<JSONValue(const LibraryReader::Statement&, std::size_t)>& build);

// A stored role outside the five reads as `unknown`.
ConversationRole role(std::string_view stored);

}  // namespace tolva::LibraryRecordReads
