#pragma once
// Applications' icons for the views ("image://applicationicon/<icon>"): the Icon value of a
// desktop entry, a file path or a name in the desktop's icon theme. An icon that cannot be found
// gives no image, and the view shows its own symbol instead.
#include <QQuickImageProvider>
#include <string>

namespace tolva {

class ApplicationIconProvider final : public QQuickImageProvider {
public:
    static constexpr const char* kName = "applicationicon";

    ApplicationIconProvider();
    // The image source of the icon; empty for no icon.
    static QString source(const std::string& iconName);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace tolva
