#include "AppUI/Theme/WindowRules.h"

#include "AppUI/Theme/QtText.h"
#include "AppUI/Theme/WindowDisplayRules.h"

namespace tolva {
namespace {

QString tokenName(std::optional<ThemeToken> token) {
    if (!token) return QString();
    return qtText(themeTokenTable()[static_cast<std::size_t>(*token)].name);
}

QVariant optionalWidth(std::optional<double> width) { return width ? QVariant(*width) : QVariant(); }

}  // namespace

double WindowRules::clampSidebarWidth(double width) { return SidebarColumnMetrics::clamp(width); }

QVariant WindowRules::observedSidebarWidth(double current, double reported) {
    return optionalWidth(SidebarColumnMetrics::observedWidth(current, reported));
}

QVariant WindowRules::storedSidebarWidth(double current, double stored) {
    return optionalWidth(SidebarColumnMetrics::storedWidth(current, stored));
}

double WindowRules::searchFieldWidth(double sidebarWidth) {
    return SidebarSearchRules::contentWidth(sidebarWidth);
}

bool WindowRules::showsPinButton(bool pinned, bool hovered, bool selected) {
    return ConversationRowRules::shouldShowPinButton(pinned, hovered, selected);
}

bool WindowRules::showsArchiveButton(bool hovered, bool selected) {
    return ConversationRowRules::shouldShowArchiveButton(hovered, selected);
}

QString WindowRules::rowFill(bool selected, bool hovered) {
    return tokenName(ConversationRowRules::background(selected, hovered));
}

QString WindowRules::rowBorder(bool selected) { return tokenName(ConversationRowRules::border(selected)); }

QString WindowRules::pinSymbol(bool pinned) { return qtText(ConversationRowRules::pinSymbol(pinned)); }

QString WindowRules::pinLabel(bool pinned) {
    return qtText(ConversationRowRules::pinAccessibilityLabel(pinned));
}

QString WindowRules::headerSymbol(bool hovered, bool expanded) {
    return qtText(ProjectGroupHeaderRules::leadingSymbol(hovered, expanded));
}

QString WindowRules::headerLabel(const QString& displayName, bool expanded) {
    return qtText(ProjectGroupHeaderRules::accessibilityLabel(displayName.toStdString(), expanded));
}

bool WindowRules::headerShowsActions(bool hasProjectPath, bool hovered, bool showingActions) {
    return ProjectGroupHeaderRules::showsActionsButton(hasProjectPath, hovered, showingActions);
}

QString WindowRules::toolbarForeground(bool active, bool hovered) {
    return tokenName(ToolbarButtonRules::foreground(active, hovered));
}

QString WindowRules::toolbarFill(bool active, bool hovered) {
    return tokenName(ToolbarButtonRules::background(active, hovered));
}

QString WindowRules::launcherForeground(bool open, bool hovered) {
    return tokenName(ToolbarButtonRules::launcherForeground(open, hovered));
}

QString WindowRules::launcherFill(bool open, bool hovered) {
    return tokenName(ToolbarButtonRules::launcherBackground(open, hovered));
}

QString WindowRules::navigationTitle(AppModel* model) {
    if (!model) return QString();
    const SkillCrossToolStatus* skill = model->skills().selectedSkillStatus();
    return QString::fromStdString(
        DetailNavigation::title(model->viewMode(), model->library().conversationDetail(),
                                skill ? std::optional<std::string>(skill->name) : std::nullopt));
}

QString WindowRules::navigationSubtitle(AppModel* model) {
    if (!model) return QString();
    return QString::fromStdString(
        DetailNavigation::subtitle(model->viewMode(), model->library().conversationDetail()));
}

}  // namespace tolva
