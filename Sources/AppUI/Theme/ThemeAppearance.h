#pragma once
// Light or dark: which variant of the theme's colours the window draws. Qt 6.4 has no colour-scheme
// API, so the desktop portal's "org.freedesktop.appearance" "color-scheme" is read over D-Bus (and
// followed), else the palette's window lightness decides; TOLVA_APPEARANCE=light|dark forces
// either (pictures of the window are taken in both).
#include <QObject>
#include <cstdint>
#include <optional>
#include <string_view>

class QColor;
class QDBusVariant;
class QDBusPendingCallWatcher;

namespace tolva {

enum class Appearance { light, dark };

// "light" or "dark" (exactly); anything else forces nothing.
std::optional<Appearance> forcedAppearance(std::optional<std::string_view> environmentValue);
// The portal's value: 1 prefers dark, 2 prefers light, 0 (no preference) and others say nothing.
std::optional<Appearance> appearanceFromPortalColorScheme(std::uint32_t colorScheme);
// A dark window colour (lightness below the middle) means the desktop is dark.
Appearance appearanceFromWindowColor(const QColor& window);

class AppearanceSource : public QObject {
    Q_OBJECT
public:
    inline static constexpr const char* kEnvironmentVariable = "TOLVA_APPEARANCE";

    // The process's source: forced by the environment variable, else following the desktop.
    // Created on first use; requires a QGuiApplication.
    static AppearanceSource& shared();

    // With `followDesktop` false only the forced value and the application palette count (tests).
    AppearanceSource(std::optional<Appearance> forced, bool followDesktop, QObject* parent = nullptr);

    Appearance appearance() const;
    void setForcedAppearance(std::optional<Appearance> forced);

signals:
    void appearanceChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
    void portalReadFinished(QDBusPendingCallWatcher* call);

private:
    void followPortal();
    // Tells the views when the appearance differs from the one they were last told.
    void announceChange();

    std::optional<Appearance> forced_;
    std::optional<Appearance> portal_;
    Appearance announced_ = Appearance::light;
};

}  // namespace tolva
