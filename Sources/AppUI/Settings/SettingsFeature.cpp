#include "AppUI/Settings/SettingsFeature.h"

#include <QPointer>
#include <chrono>
#include <cmath>
#include <utility>

#include "AppCore/AppIdentity.h"

namespace tolva {
namespace {

constexpr std::chrono::milliseconds kSidebarWidthCommitDelay{200};
constexpr std::chrono::milliseconds kRetroAfterOnboardingDelay{500};

}  // namespace

SettingsFeature::SettingsFeature(std::shared_ptr<AppSettingsStore> store, std::shared_ptr<Timer> timer,
                                 UserDefaults& defaults, QObject* parent)
    : QObject(parent), store_(std::move(store)), timer_(std::move(timer)), defaults_(defaults) {
    showOnboarding_ = !defaults_.boolValue(AppIdentity::firstLaunchExperienceDefaultsKey);
    lastObservedSnapshot_ = store_->snapshot();
    subscribe();
}

SettingsFeature::~SettingsFeature() {
    if (subscription_) store_->unsubscribe(*subscription_);
}

// The store tells a new subscriber the current snapshot at once: that one is already copied. Every
// later snapshot is handled in a later turn of the event loop, one delivery per update, in order;
// a delivery still queued when the feature goes is dropped with it.
void SettingsFeature::subscribe() {
    // Shared: the store keeps its own copy of the subscriber.
    auto isCurrentSnapshot = std::make_shared<bool>(true);
    subscription_ = store_->subscribe([this, isCurrentSnapshot](const AppSettingsSnapshot& snapshot) {
        if (std::exchange(*isCurrentSnapshot, false)) return;
        QMetaObject::invokeMethod(
            this, [this, snapshot] { receive(snapshot); }, Qt::QueuedConnection);
    });
}

void SettingsFeature::receive(const AppSettingsSnapshot& snapshot) {
    AppSettingsSnapshot old = std::exchange(lastObservedSnapshot_, snapshot);
    ++settingsRevision_;
    emit settingsChanged();
    emit settingsReplaced(old, snapshot);
}

void SettingsFeature::setAnthropicAPIKey(const QString& key) {
    store_->update(
        [text = key.toStdString()](AppSettingsSnapshot& settings) { settings.anthropicAPIKey = text; });
}

double SettingsFeature::sidebarWidth() const { return store_->snapshot().sidebarWidth; }

bool SettingsFeature::conversationRepliesEnabled() const {
    return store_->snapshot().enableConversationReplies;
}

// A burst of changes less than the delay apart stores only its last width, once.
void SettingsFeature::updateSidebarWidth(double width) {
    if (!std::isfinite(width) || width < 1) return;
    const double rounded = std::round(width);  // halves away from zero
    if (std::abs(sidebarWidth() - rounded) < 1) return;
    const std::uint64_t generation = ++sidebarWidthCommitGeneration_;  // supersedes a pending commit
    QPointer<SettingsFeature> self(this);
    timer_->schedule(kSidebarWidthCommitDelay, [self, generation, rounded] {
        if (!self || generation != self->sidebarWidthCommitGeneration_) return;
        if (std::abs(self->sidebarWidth() - rounded) >= 1) {
            self->store_->update(
                [rounded](AppSettingsSnapshot& settings) { settings.sidebarWidth = rounded; });
        }
    });
}

void SettingsFeature::dismissOnboarding() {
    showOnboarding_ = false;
    emit showOnboardingChanged();
    defaults_.setBool(AppIdentity::firstLaunchExperienceDefaultsKey, true);
    QPointer<SettingsFeature> self(this);
    timer_->schedule(kRetroAfterOnboardingDelay, [self] {
        if (self) emit self->onboardingFinished();
    });
}

}  // namespace tolva
