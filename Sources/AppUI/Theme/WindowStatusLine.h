#pragma once
// The window's status line, at the foot of the sidebar whatever the mode and the settings: the
// last failure the model reported in `writerError`, else the last status it published in
// `writerStatus` (a copy, an export, a send), in the model's own words.
//
// A failure stays until the user dismisses it or a later action replaces it: a new status (the
// next copy, export or send) or another failure. The model clears its error at the start of every
// refresh; the line keeps the failure through that, and drops one that a refresh reported only
// when a later refresh ends without failing. A dismissed failure that a refresh reports again,
// word for word, stays dismissed until the line has shown something else or a refresh succeeded.
//
// StatusLineRule is the plain rule; WindowStatusLine follows a model with it (GUI thread only).
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <string>

#include "AppUI/AppModel.h"

namespace tolva {

class StatusLineRule {
public:
    struct Line {
        std::string text;
        bool isError = false;

        bool operator==(const Line&) const = default;
    };

    // The model's error (empty: none), status and refresh flag as they are after a change.
    void observe(const std::string& error, const std::string& status, bool refreshing);
    // The model published `status` (also when it equals the one before).
    void statusPublished(const std::string& status);
    void dismiss();

    const std::optional<Line>& line() const { return line_; }

private:
    void showError(const std::string& error, bool refreshing);

    std::optional<Line> line_;
    bool errorFromRefresh_ = false;
    std::string dismissedError_;
    std::string seenError_;
    std::string seenStatus_;
    bool seenRefreshing_ = false;
};

class WindowStatusLine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tolva::AppModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY lineChanged)
    Q_PROPERTY(QString text READ text NOTIFY lineChanged)
    Q_PROPERTY(bool isError READ isError NOTIFY lineChanged)

public:
    using QObject::QObject;

    AppModel* appModel() const { return appModel_; }
    void setAppModel(AppModel* model);

    bool shown() const { return rule_.line().has_value(); }
    QString text() const;
    bool isError() const { return rule_.line() && rule_.line()->isError; }

    Q_INVOKABLE void dismiss();

signals:
    void appModelChanged();
    void lineChanged();

private:
    void follow();
    void publish(const std::optional<StatusLineRule::Line>& before);

    QPointer<AppModel> appModel_;
    StatusLineRule rule_;
    QMetaObject::Connection connections_[3];
};

}  // namespace tolva
