#include "AppUI/Theme/WindowStatusLine.h"

#include "AppUI/Theme/QtText.h"

namespace tolva {

void StatusLineRule::showError(const std::string& error, bool refreshing) {
    if (error == dismissedError_) return;
    dismissedError_.clear();
    line_ = Line{error, true};
    errorFromRefresh_ = refreshing;
}

void StatusLineRule::observe(const std::string& error, const std::string& status, bool refreshing) {
    if (!error.empty()) {
        if (error != seenError_) showError(error, refreshing);
    } else {
        if (status != seenStatus_ && !status.empty()) statusPublished(status);
        // A refresh that ended without failing: what a refresh reported is over.
        if (seenRefreshing_ && !refreshing) {
            dismissedError_.clear();
            if (line_ && line_->isError && errorFromRefresh_) line_.reset();
        }
    }
    seenError_ = error;
    seenStatus_ = status;
    seenRefreshing_ = refreshing;
}

void StatusLineRule::statusPublished(const std::string& status) {
    seenStatus_ = status;
    if (status.empty()) return;
    dismissedError_.clear();
    line_ = Line{status, false};
}

void StatusLineRule::dismiss() {
    if (line_ && line_->isError) dismissedError_ = line_->text;
    line_.reset();
}

void WindowStatusLine::setAppModel(AppModel* model) {
    if (model == appModel_) return;
    for (auto& connection : connections_) disconnect(connection);
    appModel_ = model;
    if (model) {
        WindowStatus* status = &model->status();
        connections_[0] = connect(status, &WindowStatus::writerStateChanged, this, &WindowStatusLine::follow);
        connections_[1] =
            connect(&model->library(), &LibraryFeature::refreshStateChanged, this, &WindowStatusLine::follow);
        connections_[2] = connect(status, &WindowStatus::writerStatusPublished, this, [this] {
            const auto before = rule_.line();
            rule_.statusPublished(appModel_->status().writerStatus());
            publish(before);
        });
        follow();
    }
    emit appModelChanged();
}

void WindowStatusLine::follow() {
    if (!appModel_) return;
    const auto before = rule_.line();
    rule_.observe(appModel_->status().writerError().value_or(std::string()),
                  appModel_->status().writerStatus(), appModel_->library().isRefreshing());
    publish(before);
}

void WindowStatusLine::dismiss() {
    const auto before = rule_.line();
    rule_.dismiss();
    publish(before);
}

void WindowStatusLine::publish(const std::optional<StatusLineRule::Line>& before) {
    if (before != rule_.line()) emit lineChanged();
}

QString WindowStatusLine::text() const { return rule_.line() ? qtText(rule_.line()->text) : QString(); }

}  // namespace tolva
