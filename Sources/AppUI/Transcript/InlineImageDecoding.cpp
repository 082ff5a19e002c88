#include "AppUI/Transcript/InlineImageDecoding.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <mutex>

namespace tolva::InlineImageDecoding {
namespace {

constexpr qint64 kBytesPerPixel = 4;  // the decoded picture is 32-bit

// A reader over the bytes without copying them; the buffer must outlive the reader.
struct BytesReader {
    explicit BytesReader(std::string_view bytes)
        : data(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))), buffer(&data) {
        static std::once_flag limitSet;
        std::call_once(limitSet, [] {
            QImageReader::setAllocationLimit(static_cast<int>(kAllocationLimitBytes / (1024 * 1024)));
        });
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setDecideFormatFromContent(true);
    }
    QByteArray data;
    QBuffer buffer;
    QImageReader reader;
};

}  // namespace

std::optional<PixelSize> measure(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    BytesReader source(bytes);
    if (!source.reader.canRead()) return std::nullopt;
    const QSize size = source.reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    return PixelSize{static_cast<double>(size.width()), static_cast<double>(size.height())};
}

QImage decode(std::string_view bytes, QSize box, qint64 allocationLimitBytes) {
    if (bytes.empty()) return {};
    BytesReader source(bytes);
    if (!source.reader.canRead()) return {};
    const QSize size = source.reader.size();
    if (!size.isValid() || size.isEmpty()) return {};
    // Readers decode the whole picture before scaling it: that is what must fit.
    if (qint64(size.width()) * size.height() * kBytesPerPixel > allocationLimitBytes) return {};
    if (box.isValid() && !box.isEmpty() && (size.width() > box.width() || size.height() > box.height())) {
        source.reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image;
    if (!source.reader.read(&image)) return {};
    return image;
}

}  // namespace tolva::InlineImageDecoding
