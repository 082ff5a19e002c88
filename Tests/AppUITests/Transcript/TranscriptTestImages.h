#pragma once
// Small pictures made in the test, as the bytes a message would carry.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <string>

#include "AppUI/Transcript/TranscriptRichContent.h"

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

inline std::uint32_t crc32(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

inline QByteArray chunk(const char* type, const QByteArray& data) {
    QByteArray body = QByteArray(type) + data;
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), out.data());
    out += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return out + crc;
}

// A PNG of a few hundred bytes whose header declares `width` × `height` RGB pixels: decoding it
// whole would take width × height × 4 bytes.
inline std::string declaredPNG(quint32 width, quint32 height) {
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8;                                                     // bit depth
    header[9] = 2;                                                     // RGB
    const QByteArray rows = qCompress(QByteArray(4096, '\0')).mid(4);  // a zlib stream of a few rows
    const QByteArray png =
        QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", rows) + chunk("IEND", {});
    return png.toStdString();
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
