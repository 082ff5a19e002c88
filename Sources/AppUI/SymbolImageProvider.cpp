#include "AppUI/SymbolImageProvider.h"

#include <QColor>
#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace tolva {
namespace {

constexpr int kDefaultSize = 16;

}  // namespace

SymbolImageProvider::SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const qsizetype slash = id.lastIndexOf(u'/');
    const QString name = slash < 0 ? id : id.left(slash);
    const QColor color(slash < 0 ? QStringLiteral("#000000") : u'#' + id.mid(slash + 1));
    // Names are the module's own; anything that is not one of its files draws nothing.
    if (name.contains(u'/') || name.contains(QStringLiteral(".."))) return {};
    QImageReader reader(QStringLiteral(":/qt/qml/Tolva/icons/") + name + QStringLiteral(".svg"), "svg");
    QSize target = requestedSize;
    if (target.width() <= 0 && target.height() <= 0) target = QSize(kDefaultSize, kDefaultSize);
    if (target.width() <= 0) target.setWidth(target.height());
    if (target.height() <= 0) target.setHeight(target.width());
    reader.setScaledSize(target);
    QImage image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    // The drawing's own colours only shape it: the symbol takes the colour asked for.
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color.isValid() ? color : QColor(Qt::black));
    painter.end();
    if (size) *size = image.size();
    return image;
}

}  // namespace tolva
