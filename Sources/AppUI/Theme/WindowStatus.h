#pragma once
// What the window's features report on its shared status line: the output a tool streams while it
// runs, the last status an action published (a copy, an export, a send), the last failure, and
// whether a send is under way. The features write it; the status line, the composer and the
// transcript follow it.
//
// Lives on the GUI thread, built by the application model before any feature.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <optional>
#include <string>

namespace tolva {

class WindowStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application model creates the window's status.")

    Q_PROPERTY(QString writerOutput READ qmlWriterOutput NOTIFY writerStateChanged)
    Q_PROPERTY(QString writerStatus READ qmlWriterStatus NOTIFY writerStateChanged)
    Q_PROPERTY(QString writerError READ qmlWriterError NOTIFY writerStateChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY writerStateChanged)

public:
    using QObject::QObject;

    const std::string& writerOutput() const { return writerOutput_; }
    const std::string& writerStatus() const { return writerStatus_; }
    const std::optional<std::string>& writerError() const { return writerError_; }
    bool isSending() const { return isSending_; }

    void setWriterError(std::optional<std::string> error);
    // Publishes the status, also one equal to the last.
    void setWriterStatus(std::string status);
    // Replaces the status without publishing it, and sets the error: one change.
    void setWriterErrorWithStatus(std::string status, std::optional<std::string> error);
    // A send begins: the output and the error empty, the status is set, the flag raised.
    void beginSending(std::string status);
    void endSending();
    // Adds a line to the output; see `publishWriterOutputOnce`.
    void appendWriterOutputLine(const std::string& line);

signals:
    // Output, status, error or the sending flag; the output at most once per turn of the event loop.
    void writerStateChanged();
    // An action published its status (after `writerStateChanged`), also one equal to the last.
    void writerStatusPublished();

private:
    void publishWriterOutputOnce();
    QString qmlWriterOutput() const { return QString::fromStdString(writerOutput_); }
    QString qmlWriterStatus() const { return QString::fromStdString(writerStatus_); }
    QString qmlWriterError() const;

    std::string writerOutput_;
    std::string writerStatus_;
    std::optional<std::string> writerError_;
    bool isSending_ = false;
    // Output lines arrived since the last publication of `writerOutput`.
    bool writerOutputPublicationPending_ = false;
};

}  // namespace tolva
