#pragma once
// Small pictures made in the test, as the bytes a message would carry.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <string>

#include "AppUI/TranscriptRichContent.h"

namespace tolva::testing {

// A picture of the size in the format ("PNG", "BMP", "JPEG", …).
inline std::string imageBytes(int width, int height, const char* format = "PNG") {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(0, 0, width / 2, height / 2, Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

inline std::string base64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

inline std::string dataURL(const std::string& bytes, const std::string& type = "image/png") {
    return "data:" + type + ";base64," + base64(bytes);
}

// A measurer that takes any bytes beginning "IMG" for a 1 × 1 picture, so tests can choose
// payload lengths freely.
inline std::optional<PixelSize> fakeMeasure(std::string_view bytes) {
    if (!bytes.starts_with("IMG")) return std::nullopt;
    return PixelSize{1, 1};
}

}  // namespace tolva::testing
