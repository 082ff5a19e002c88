#pragma once
// The settings as the window follows them, and the onboarding: each change of the store reaches
// the GUI thread in a later turn of the event loop, in order, counted by `settingsRevision`, then
// goes to the features that react to it (`settingsReplaced`). Also the sidebar width stored after a
// burst of changes, the messages-API key, and the onboarding shown until it is dismissed for good.
//
// Lives on the GUI thread, built by the application model; the store, the timer and the user
// defaults outlive it.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "AppCore/AppSettingsStore.h"
#include "AppUI/LiveSync/Timer.h"
#include "Platform/UserDefaults.h"

namespace tolva {

class SettingsFeature : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application model creates the settings feature.")

    // Incremented at every settings change: bindings that show settings depend on it.
    Q_PROPERTY(int settingsRevision READ settingsRevision NOTIFY settingsChanged)
    Q_PROPERTY(double sidebarWidth READ sidebarWidth NOTIFY settingsChanged)
    Q_PROPERTY(bool conversationRepliesEnabled READ conversationRepliesEnabled NOTIFY settingsChanged)
    Q_PROPERTY(bool showOnboarding READ showOnboarding NOTIFY showOnboardingChanged)

public:
    // Shows the onboarding unless the user defaults say it was dismissed. Hears of the store's
    // changes from construction on.
    SettingsFeature(std::shared_ptr<AppSettingsStore> store, std::shared_ptr<Timer> timer,
                    UserDefaults& defaults, QObject* parent = nullptr);
    ~SettingsFeature() override;

    // Stores the messages-API key exactly as given (the settings file is owner-only).
    Q_INVOKABLE void setAnthropicAPIKey(const QString& key);
    // Stores the width (rounded) 0.2 seconds after the last of a burst of changes; widths that are
    // not finite, below 1 or within 1 point of the stored one are ignored.
    Q_INVOKABLE void updateSidebarWidth(double width);
    // Hides the onboarding for good; `onboardingFinished` follows half a second later.
    Q_INVOKABLE void dismissOnboarding();

    AppSettingsStore& store() const { return *store_; }
    int settingsRevision() const { return settingsRevision_; }
    double sidebarWidth() const;
    bool conversationRepliesEnabled() const;
    bool showOnboarding() const { return showOnboarding_; }

signals:
    void settingsChanged();
    // After `settingsChanged`: the snapshot the window followed before, and the new one.
    void settingsReplaced(const tolva::AppSettingsSnapshot& old, const tolva::AppSettingsSnapshot& now);
    void showOnboardingChanged();
    // Half a second after the onboarding was dismissed: the window opens the analysis then.
    void onboardingFinished();

private:
    void subscribe();
    void receive(const AppSettingsSnapshot& snapshot);

    std::shared_ptr<AppSettingsStore> store_;
    std::shared_ptr<Timer> timer_;
    UserDefaults& defaults_;
    int settingsRevision_ = 0;
    bool showOnboarding_ = true;
    std::optional<std::size_t> subscription_;
    AppSettingsSnapshot lastObservedSnapshot_;
    // The pending sidebar-width commit, by generation.
    std::uint64_t sidebarWidthCommitGeneration_ = 0;
};

}  // namespace tolva
