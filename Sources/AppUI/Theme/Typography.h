#pragma once
// The text styles the views name (caption, headline, …) as pixel sizes, so every view sizes the
// same style alike. QML: `Typography.caption`.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace tolva {

class Typography : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int caption2 MEMBER caption2_ CONSTANT)
    Q_PROPERTY(int caption MEMBER caption_ CONSTANT)
    Q_PROPERTY(int subheadline MEMBER subheadline_ CONSTANT)
    Q_PROPERTY(int callout MEMBER callout_ CONSTANT)
    Q_PROPERTY(int body MEMBER body_ CONSTANT)
    Q_PROPERTY(int headline MEMBER headline_ CONSTANT)  // bold
    Q_PROPERTY(int title3 MEMBER title3_ CONSTANT)
    Q_PROPERTY(int title2 MEMBER title2_ CONSTANT)
    Q_PROPERTY(int title MEMBER title_ CONSTANT)
    Q_PROPERTY(int largeTitle MEMBER largeTitle_ CONSTANT)
    Q_PROPERTY(QString monospaceFamily MEMBER monospaceFamily_ CONSTANT)

public:
    using QObject::QObject;

private:
    int caption2_ = 10;
    int caption_ = 11;
    int subheadline_ = 12;
    int callout_ = 12;
    int body_ = 13;
    int headline_ = 13;
    int title3_ = 15;
    int title2_ = 17;
    int title_ = 22;
    int largeTitle_ = 26;
    QString monospaceFamily_ = QStringLiteral("monospace");
};

}  // namespace tolva
