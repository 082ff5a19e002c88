#include "AppUI/Theme/WindowStatus.h"

#include "AppUI/Theme/QtText.h"

namespace tolva {

void WindowStatus::setWriterError(std::optional<std::string> error) {
    writerError_ = std::move(error);
    emit writerStateChanged();
}

void WindowStatus::setWriterStatus(std::string status) {
    writerStatus_ = std::move(status);
    emit writerStateChanged();
    emit writerStatusPublished();
}

void WindowStatus::setWriterErrorWithStatus(std::string status, std::optional<std::string> error) {
    writerStatus_ = std::move(status);
    setWriterError(std::move(error));
}

void WindowStatus::beginSending(std::string status) {
    writerOutput_.clear();
    writerError_.reset();
    writerStatus_ = std::move(status);
    isSending_ = true;
    emit writerStateChanged();
}

void WindowStatus::endSending() {
    isSending_ = false;
    emit writerStateChanged();
}

void WindowStatus::appendWriterOutputLine(const std::string& line) {
    if (!writerOutput_.empty()) writerOutput_ += '\n';
    writerOutput_ += line;
    publishWriterOutputOnce();
}

// Lines arrive faster than a view can lay the whole output out again: the output is published at
// most once per turn of the event loop, after every line that arrived in it.
void WindowStatus::publishWriterOutputOnce() {
    if (writerOutputPublicationPending_) return;
    writerOutputPublicationPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            writerOutputPublicationPending_ = false;
            emit writerStateChanged();
        },
        Qt::QueuedConnection);
}

QString WindowStatus::qmlWriterError() const { return optionalQtText(writerError_); }

}  // namespace tolva
