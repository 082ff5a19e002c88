/*
 * Adapts the library's search text and a local expanded flag for QML. Edits go straight to the
 * model. The model's searchTextChanged is forwarded as stateChanged, so QML rereads every derived
 * property.
 */
#include "AppUI/Sidebar/SidebarSearch.h"

#include "AppUI/Theme/QtText.h"
#include "AppUI/Theme/WindowDisplayRules.h"

namespace tolva {
SidebarSearch::SidebarSearch(QObject* parent) : QObject(parent) {}

void SidebarSearch::setAppModel(AppModel* model) {
    if (appModel_ == model) return;
    // Only one connection is held, so the old model's is dropped first.
    disconnect(textConnection_);
    appModel_ = model;
    if (model)
        textConnection_ = connect(&model->library(), &LibraryFeature::searchTextChanged, this,
                                  &SidebarSearch::stateChanged);
    emit appModelChanged();
    emit stateChanged();
}

std::string SidebarSearch::currentText() const {
    return appModel_ ? appModel_->library().searchText() : std::string();
}

QString SidebarSearch::text() const { return qtText(currentText()); }

bool SidebarSearch::visible() const { return SidebarSearchRules::isVisible(expanded_, currentText()); }

QString SidebarSearch::clearButtonSymbol() const {
    return qtText(SidebarSearchRules::clearButton(currentText()).symbol);
}

QString SidebarSearch::clearButtonLabel() const {
    return qtText(SidebarSearchRules::clearButton(currentText()).accessibilityLabel);
}

void SidebarSearch::setText(const QString& text) {
    if (appModel_) appModel_->library().setSearchText(text);
}

void SidebarSearch::expand() {
    // Pressing again while open emits nothing.
    if (expanded_) return;
    expanded_ = true;
    emit stateChanged();
}

void SidebarSearch::collapse() {
    if (appModel_) appModel_->library().setSearchText(std::string());
    expanded_ = false;
    // stateChanged fires even when the field was already collapsed.
    emit stateChanged();
}

void SidebarSearch::collapseIfEmpty() {
    if (currentText().empty()) collapse();
}

bool SidebarSearch::pressClearButton() {
    // An empty field closes and returns false, so it gives up the focus.
    if (currentText().empty()) {
        collapse();
        return false;
    }
    if (appModel_) appModel_->library().setSearchText(std::string());
    // Read after the clear, so the answer follows the text the model reports by then.
    return visible();
}

}  // namespace tolva
