#pragma once
// The sidebar's conversation search (QML: SidebarSearch { appModel }): the magnifying glass that
// opens into a field, and the field's clear button. The text lives in the application model (every
// edit reloads the list there); whether the field was opened by hand lives here, for the window's
// life. Three states: collapsed (the button), open and empty, searching (the field holds text).
// Keyboard focus is the view's: the actions say when the field should take it.
//
// GUI thread only.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include "AppUI/AppModel.h"

namespace tolva {

class SidebarSearch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tolva::AppModel* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(QString text READ text NOTIFY stateChanged)
    Q_PROPERTY(bool expanded READ expanded NOTIFY stateChanged)
    // The field shows (rather than the button): opened by hand, or holding text.
    Q_PROPERTY(bool visible READ visible NOTIFY stateChanged)
    Q_PROPERTY(QString clearButtonSymbol READ clearButtonSymbol NOTIFY stateChanged)
    Q_PROPERTY(QString clearButtonLabel READ clearButtonLabel NOTIFY stateChanged)

public:
    explicit SidebarSearch(QObject* parent = nullptr);

    AppModel* appModel() const { return appModel_; }
    void setAppModel(AppModel* model);
    QString text() const;
    bool expanded() const { return expanded_; }
    bool visible() const;
    QString clearButtonSymbol() const;
    QString clearButtonLabel() const;

    // Every edit of the field, passed on unchanged.
    Q_INVOKABLE void setText(const QString& text);
    // The magnifying glass: opens the field (which then takes the focus).
    Q_INVOKABLE void expand();
    // Empties the text (a list reload, even when it was empty) and closes the field.
    Q_INVOKABLE void collapse();
    // Escape: closes an empty field; a field with text stays as it is.
    Q_INVOKABLE void collapseIfEmpty();
    // The clear button: with text, empties it (the field stays open while it was opened by hand);
    // without, closes the field. True when the field stays shown and should keep the focus.
    Q_INVOKABLE bool pressClearButton();

signals:
    void appModelChanged();
    void stateChanged();

private:
    std::string currentText() const;

    QPointer<AppModel> appModel_;
    QMetaObject::Connection textConnection_;
    bool expanded_ = false;
};

}  // namespace tolva
