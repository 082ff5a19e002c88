#pragma once
// Reads of the facts of one type (or a few) for the conversations a scope selected, in parts at
// once for large libraries, and the table of canonically distinct names that analyses group by.
// A hidden conversation's facts are read when the scope selected it (its filters include hidden
// conversations), and never otherwise.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "LibraryQueries/Internal/ConversationScope.h"
#include "LibraryQueries/Internal/ParallelScan.h"
#include "Platform/SQLiteConnection.h"

namespace tolva {

// Calls `visit(row, conversation, part)` for each fact of `type` of a selected visible
// conversation; `row` holds conversation_id and then `columns` (so the first is column 1) and
// `conversation` is the index of its conversation's row. Parts run on threads of their own: a
// visit touches only its part's own state. Returns the number of parts (at most kMaximumParts).
std::size_t readFacts(SQLiteConnection& library, const ConversationScope& scope, AnalyticsFactType type,
                      std::string_view columns,
                      const std::function<void(const SQLiteStatement&, std::size_t, std::size_t)>& visit);
// Like readFacts for several types, in one pass over the whole table, which costs about what one
// type's read through the type index does: `visit(row, conversation, part, which)` is told the
// position in `types` of the fact's type.
std::size_t readFacts(
    SQLiteConnection& library, const ConversationScope& scope, std::span<const AnalyticsFactType> types,
    std::string_view columns,
    const std::function<void(const SQLiteStatement&, std::size_t, std::size_t, std::size_t)>& visit);
// Calls `visit(conversation, name)` on the calling thread for each fact of `type` of a selected
// visible conversation.
void readFactNames(SQLiteConnection& library, const ConversationScope& scope, AnalyticsFactType type,
                   const std::function<void(std::size_t, std::string_view)>& visit);

// Canonically distinct names, each shown in its smallest stored form.
class NameTable {
public:
    std::uint32_t intern(std::string_view name);
    const std::string& name(std::uint32_t id) const { return names_[id]; }
    std::size_t size() const { return names_.size(); }
    // Position of each name in plain text order.
    std::vector<std::uint32_t> plainTextRanks() const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> byKey_;
    std::vector<std::string> names_;
    std::vector<std::string> keys_;
};

// The values of one dimension for each selected conversation: name ids, distinct, in plain text
// order of the names.
class ConversationValues {
public:
    NameTable names;

    // Sets the values from (row index, name id) pairs, in any order and with repeats.
    void assign(std::size_t rowCount, std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs);
    std::span<const std::uint32_t> of(std::size_t row) const {
        return std::span<const std::uint32_t>(ids_).subspan(offsets_[row], offsets_[row + 1] - offsets_[row]);
    }

private:
    std::vector<std::uint32_t> offsets_;  // the values of row i are ids_[offsets_[i] … offsets_[i+1])
    std::vector<std::uint32_t> ids_;
};
ConversationValues factValues(SQLiteConnection& library, const ConversationScope& scope,
                              AnalyticsFactType type);

// Names of facts read in parts, kept per part until they are interned in part order.
class PartNames {
public:
    void add(std::size_t part, std::size_t conversation, std::string_view name);
    // Calls `visit(conversation, name)` for each name added, part by part.
    void forEach(const std::function<void(std::size_t, std::string_view)>& visit) const;
    // The values of the names added, as factValues gives them.
    ConversationValues values(std::size_t rowCount) const;

private:
    struct Part {
        std::vector<std::pair<std::size_t, std::pair<std::size_t, std::size_t>>> facts;  // conversation, span
        std::string texts;
    };
    std::array<Part, kMaximumParts> parts_;
};

}  // namespace tolva
