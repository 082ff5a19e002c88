#include "AppUI/Theme/ThemeAppearance.h"

#include <QColor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <cstdlib>

namespace tolva {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

// Read answers a variant inside a variant; unwrap whatever nesting arrives.
std::optional<std::uint32_t> colorSchemeValue(QVariant value) {
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    return ok ? std::optional<std::uint32_t>(scheme) : std::nullopt;
}

}  // namespace

std::optional<Appearance> forcedAppearance(std::optional<std::string_view> environmentValue) {
    if (environmentValue == "light") return Appearance::light;
    if (environmentValue == "dark") return Appearance::dark;
    return std::nullopt;
}

std::optional<Appearance> appearanceFromPortalColorScheme(std::uint32_t colorScheme) {
    if (colorScheme == 1) return Appearance::dark;
    if (colorScheme == 2) return Appearance::light;
    return std::nullopt;
}

Appearance appearanceFromWindowColor(const QColor& window) {
    return window.lightness() < 128 ? Appearance::dark : Appearance::light;
}

AppearanceSource& AppearanceSource::shared() {
    static AppearanceSource* source = [] {
        const char* value = std::getenv(kEnvironmentVariable);
        auto forced = forcedAppearance(value ? std::optional<std::string_view>(value) : std::nullopt);
        return new AppearanceSource(forced, /*followDesktop=*/true, qApp);
    }();
    return *source;
}

AppearanceSource::AppearanceSource(std::optional<Appearance> forced, bool followDesktop, QObject* parent)
    : QObject(parent), forced_(forced) {
    announced_ = appearance();
    if (qApp) qApp->installEventFilter(this);
    if (followDesktop) followPortal();
}

Appearance AppearanceSource::appearance() const {
    if (forced_) return *forced_;
    if (portal_) return *portal_;
    return appearanceFromWindowColor(QGuiApplication::palette().color(QPalette::Window));
}

void AppearanceSource::announceChange() {
    if (appearance() == announced_) return;
    announced_ = appearance();
    emit appearanceChanged();
}

void AppearanceSource::setForcedAppearance(std::optional<Appearance> forced) {
    forced_ = forced;
    announceChange();
}

bool AppearanceSource::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) announceChange();
    return QObject::eventFilter(watched, event);
}

void AppearanceSource::followPortal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    // Asked without waiting: the window opens in the palette's variant and switches if the
    // portal answers otherwise.
    auto message = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                  QStringLiteral("Read"));
    message << kAppearanceGroup << kColorSchemeKey;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &AppearanceSource::portalReadFinished);
}

void AppearanceSource::portalReadFinished(QDBusPendingCallWatcher* call) {
    QDBusPendingReply<QVariant> reply = *call;
    call->deleteLater();
    if (reply.isError()) return;
    if (auto scheme = colorSchemeValue(reply.value())) {
        portal_ = appearanceFromPortalColorScheme(*scheme);
        announceChange();
    }
}

void AppearanceSource::portalSettingChanged(const QString& group, const QString& key,
                                            const QDBusVariant& value) {
    if (group != kAppearanceGroup || key != kColorSchemeKey) return;
    if (auto scheme = colorSchemeValue(value.variant())) {
        portal_ = appearanceFromPortalColorScheme(*scheme);
        announceChange();
    }
}

}  // namespace tolva
