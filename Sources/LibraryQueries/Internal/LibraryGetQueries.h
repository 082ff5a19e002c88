#pragma once
// The get queries: one conversation, message or installation in full, by id, as {"item": ...}.
// They read only the record asked for and what its item shows: a conversation's first five
// messages (not all of them) and its blobs without their content.
// Errors: TolvaQueryError 404 "Conversation not found: <id>", 409 "Conversation ID is ambiguous:
// <id>. Use one of: <ids>", 404 "Message not found: <id>", 404 "Installation not found: <id>".
#include <string>

#include "LibraryQueries/TolvaQueryResult.h"
#include "LibraryQueries/TolvaVocabulary.h"
#include "Platform/SQLiteConnection.h"

namespace tolva::LibraryGetQueries {

// The id is used exactly as given. A conversation is found by its stable id first, else by the
// source's own conversation id, which must name exactly one conversation.
TolvaQueryResult get(SQLiteConnection& library, TolvaGetEntity entity, const std::string& id);

}  // namespace tolva::LibraryGetQueries
