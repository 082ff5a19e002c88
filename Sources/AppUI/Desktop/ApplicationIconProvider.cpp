/*
 * Serves application icons to QML through the image provider named kName. source() percent-encodes
 * an icon name into an image URL, and requestImage() decodes it again. It then loads a file for an
 * absolute path or a theme icon by name, at the requested size or else 48 by 48.
 */
#include "AppUI/Desktop/ApplicationIconProvider.h"

#include <QIcon>
#include <QImageReader>
#include <QUrl>

namespace tolva {
namespace {

constexpr int kDefaultSide = 48;

}  // namespace

ApplicationIconProvider::ApplicationIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString ApplicationIconProvider::source(const std::string& iconName) {
    if (iconName.empty()) return QString();
    // Encoding keeps a path's slashes and spaces inside one id: "/a b" becomes "%2Fa%20b".
    return QStringLiteral("image://%1/%2")
        .arg(QLatin1String(kName),
             QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(iconName))));
}

QImage ApplicationIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const QString name = QUrl::fromPercentEncoding(id.toUtf8());
    const QSize side = requestedSize.isValid() ? requestedSize : QSize(kDefaultSide, kDefaultSide);
    QImage image;
    if (name.startsWith(QLatin1Char('/'))) {
        QImageReader reader(name);
        reader.setScaledSize(side);  // also bounds what an odd file can make us allocate
        image = reader.read();
    } else {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull()) image = icon.pixmap(side).toImage();
    }
    // A failed load leaves a null image, reported with an empty size.
    if (size) *size = image.size();
    return image;
}

}  // namespace tolva
