/*
 * Flattens the sidebar input into one vector of rows for a keyed list. RowBuilder appends the
 * action rows, the threads header, and then the conversations, either flat or per group as a
 * header, a preview and an overflow row. Each set in the input is read through a pointer, and a
 * null pointer counts as empty. key() gives a row its identity. showsSameAs() compares only what a
 * row draws, so a list diff can tell a moved row from a changed one.
 */
#include "AppUI/Sidebar/ConversationListRows.h"

#include <cmath>

namespace tolva {
namespace {

constexpr std::int64_t kPreviewLimit = ConversationProjectGrouping::defaultConversationPreviewLimit;

// NaN never equals itself, so without the second test a row with an unknown date would count as
// changed on every rebuild.
bool sameDate(Date a, Date b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Gives each action row a distinct identity within the action kind.
std::string_view actionKey(SidebarAction action) {
    switch (action) {
        case SidebarAction::analyzeUsage:
            return "analyzeUsage";
        case SidebarAction::skills:
            return "skills";
        case SidebarAction::usingTolva:
            return "usingTolva";
    }
    return "";
}

class RowBuilder {
public:
    explicit RowBuilder(const SidebarRowsInput& input) : input_(input) {}

    std::vector<SidebarRow> build() {
        // Usage analysis is disabled when the list is absent or empty. The other actions are never
        // disabled, and the last one is never drawn active.
        const bool noConversations = !input_.conversations || input_.conversations->empty();
        addAction(SidebarAction::analyzeUsage, input_.analysisShown, noConversations);
        addAction(SidebarAction::skills, input_.skillsShown, false);
        addAction(SidebarAction::usingTolva, false, false);
        rows_.push_back({.kind = SidebarRowKind::threadsHeader});
        // In grouped mode the flat list is ignored, and a null groups pointer yields no
        // conversation rows at all.
        if (input_.groupByProject) {
            if (input_.groups) {
                for (const ConversationProjectGroup& group : *input_.groups) addGroup(group);
            }
        } else if (input_.conversations) {
            rows_.reserve(rows_.size() + input_.conversations->size());
            for (const ConversationRecord& conversation : *input_.conversations)
                addConversation(conversation, nullptr);
        }
        return std::move(rows_);
    }

private:
    void addAction(SidebarAction action, bool active, bool disabled) {
        rows_.push_back(
            {.kind = SidebarRowKind::action, .action = action, .active = active, .disabled = disabled});
    }

    void addGroup(const ConversationProjectGroup& group) {
        // A collapsed group contributes only its header row.
        const bool expanded = !contains(input_.collapsedGroupKeys, group.key);
        rows_.push_back({.kind = SidebarRowKind::groupHeader, .group = &group, .expanded = expanded});
        if (!expanded) return;
        const bool showingAll = contains(input_.expandedPreviewKeys, group.key);
        // With a limit of 5, a group of 12 shows 5 rows until its key is in the preview-expansion
        // set, and then it shows all 12.
        const std::size_t shown =
            showingAll ? group.conversations.size()
                       : std::min(group.conversations.size(), static_cast<std::size_t>(kPreviewLimit));
        for (std::size_t i = 0; i < shown; ++i) addConversation(group.conversations[i], &group);
        // The hidden count is taken against the preview limit whatever showingAll says. So the
        // overflow row stays after expanding and carries the toggle back to the preview.
        const std::int64_t hidden =
            ConversationProjectGrouping::hiddenConversationCount(group, kPreviewLimit);
        if (hidden >= 1) {
            rows_.push_back({.kind = SidebarRowKind::overflow,
                             .group = &group,
                             .showingAll = showingAll,
                             .hiddenCount = hidden});
        }
    }

    // Grouped rows record their group and flat rows get null. Selection compares an optional id,
    // so no row is selected when it is empty.
    void addConversation(const ConversationRecord& conversation, const ConversationProjectGroup* group) {
        rows_.push_back({.kind = SidebarRowKind::conversation,
                         .group = group,
                         .conversation = &conversation,
                         .pinned = contains(input_.pinnedConversationIDs, conversation.stableID),
                         .selected = input_.selectedConversationID == conversation.stableID});
    }

    static bool contains(const std::set<std::string>* keys, const std::string& key) {
        return keys && keys->contains(key);
    }

    const SidebarRowsInput& input_;
    std::vector<SidebarRow> rows_;
};

}  // namespace

SidebarActionRow sidebarActionRow(SidebarAction action) {
    switch (action) {
        case SidebarAction::analyzeUsage:
            return {"Analyze usage", "chart.bar.xaxis"};
        case SidebarAction::skills:
            return {"Skills", "puzzlepiece.extension"};
        case SidebarAction::usingTolva:
            return {"Using Tolva", "book.pages"};
    }
    return {};
}

std::string overflowRowText(bool showingAll, std::int64_t hiddenCount) {
    if (showingAll) return "Show less";
    return "Show " + std::to_string(hiddenCount) + " more\u2026";
}

std::string_view overflowRowSymbol(bool showingAll) { return showingAll ? "chevron.up" : "ellipsis"; }

// Group headers and overflow rows share the group's key but carry different kind bytes.
ListKey SidebarRow::key() const {
    const auto kindValue = static_cast<std::uint8_t>(kind);
    switch (kind) {
        case SidebarRowKind::action:
            return {kindValue, actionKey(action)};
        case SidebarRowKind::threadsHeader:
            return {kindValue, {}};
        case SidebarRowKind::groupHeader:
        case SidebarRowKind::overflow:
            return {kindValue, group->key};
        case SidebarRowKind::conversation:
            return {kindValue, conversation->stableID};
    }
    return {kindValue, {}};
}

// Assumes other has the same kind and dereferences its group or conversation on that basis. A
// record that changed only in fields the row does not draw counts as unchanged.
bool SidebarRow::showsSameAs(const SidebarRow& other) const {
    switch (kind) {
        case SidebarRowKind::action:
            return active == other.active && disabled == other.disabled;
        case SidebarRowKind::threadsHeader:
            return true;
        case SidebarRowKind::groupHeader:
            return expanded == other.expanded && group->displayName == other.group->displayName &&
                   group->projectPath == other.group->projectPath;
        case SidebarRowKind::overflow:
            return showingAll == other.showingAll && hiddenCount == other.hiddenCount;
        case SidebarRowKind::conversation: {
            const ConversationRecord& a = *conversation;
            const ConversationRecord& b = *other.conversation;
            return pinned == other.pinned && selected == other.selected && a.title == b.title &&
                   a.sourceKind == b.sourceKind && sameDate(a.updatedAt, b.updatedAt);
        }
    }
    return false;
}

std::vector<SidebarRow> buildSidebarRows(const SidebarRowsInput& input) { return RowBuilder(input).build(); }

}  // namespace tolva
