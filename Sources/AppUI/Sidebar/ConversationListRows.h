#pragma once
// The sidebar's list as flat rows: the three action rows, the "Threads" header with the search,
// then either every conversation (flat) or, per project group, its header, its first five
// conversations (all of them once the user asked) and the row that shows more or fewer. A collapsed
// group shows its header alone.
//
// Rows point into the lists they were built from (the groups and conversations), which the caller
// keeps alive and unchanged as long as the rows; building allocates one row per entry and copies no
// record, so a library of a hundred thousand conversations is cheap to lay out again.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/ConversationProjectGrouping.h"
#include "AppUI/ListModels/KeyedListEdits.h"

namespace tolva {

enum class SidebarRowKind : std::uint8_t { action, threadsHeader, groupHeader, conversation, overflow };

enum class SidebarAction : std::uint8_t { analyzeUsage, skills, usingTolva };

struct SidebarActionRow {
    std::string_view title;
    std::string_view symbol;
};
// "Analyze usage" ("chart.bar.xaxis"), "Skills" ("puzzlepiece.extension"), "Using Tolva"
// ("book.pages").
SidebarActionRow sidebarActionRow(SidebarAction action);

// The overflow row's text and symbol: "Show less" ("chevron.up") while the group shows all its
// conversations, else "Show <n> more…" ("ellipsis").
std::string overflowRowText(bool showingAll, std::int64_t hiddenCount);
std::string_view overflowRowSymbol(bool showingAll);

struct SidebarRow {
    SidebarRowKind kind = SidebarRowKind::action;
    SidebarAction action = SidebarAction::analyzeUsage;
    bool active = false;                              // action rows: the mode the row opens is shown
    bool disabled = false;                            // action rows
    const ConversationProjectGroup* group = nullptr;  // headers, overflow rows, grouped conversations
    const ConversationRecord* conversation = nullptr;
    bool expanded = false;    // headers
    bool showingAll = false;  // overflow rows
    std::int64_t hiddenCount = 0;
    bool pinned = false;    // conversation rows
    bool selected = false;  // conversation rows

    // The row's identity in the list: its kind and the conversation's id or the group's key.
    ListKey key() const;
    // Whether the row shows the same as `other` (which has the same key).
    bool showsSameAs(const SidebarRow& other) const;
};

struct SidebarRowsInput {
    const std::vector<ConversationRecord>* conversations = nullptr;
    const std::vector<ConversationProjectGroup>* groups = nullptr;
    bool groupByProject = true;
    const std::set<std::string>* collapsedGroupKeys = nullptr;
    const std::set<std::string>* expandedPreviewKeys = nullptr;
    const std::set<std::string>* pinnedConversationIDs = nullptr;
    // The conversation drawn as selected: none outside the conversations view.
    std::optional<std::string_view> selectedConversationID;
    bool analysisShown = false;
    bool skillsShown = false;
};

std::vector<SidebarRow> buildSidebarRows(const SidebarRowsInput& input);

}  // namespace tolva
