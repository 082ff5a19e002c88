#pragma once
// The symbols the views name ("doc.on.doc", "chevron.right", …) drawn from the bundled SVGs in
// qml/icons (our own drawings), tinted with the colour the view asks for:
// "image://symbol/<name>/<colour as hex, ARGB or RGB>". QML: SymbolIcon.
#include <QQuickImageProvider>

namespace tolva {

class SymbolImageProvider final : public QQuickImageProvider {
public:
    static constexpr const char* kName = "symbol";
    SymbolImageProvider();

    // The symbol at the requested size (16 × 16 without one); a null image for an unknown name.
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace tolva
