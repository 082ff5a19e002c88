#include "AppUI/Settings/OnboardingFlow.h"

#include <QVariantMap>

#include "AppCore/AppIdentity.h"
#include "AppCore/EnumText.h"
#include "AppCore/Kinds.h"
#include "AppUI/Theme/QtText.h"

namespace tolva {

const std::array<OnboardingFeature, 4>& onboardingFeatures() {
    static constexpr std::array<OnboardingFeature, 4> features = {{
        {"bubble.left.and.bubble.right", "All your conversations in one place",
         "See every conversation across all your AI tools — organized by project."},
        {"chart.bar", "Analyze skill & tool usage",
         "Understand what skills, tools, system prompts, and models your AI tools are using — what’s working "
         "and what isn’t."},
        {"arrow.triangle.branch", "Cross-conversation context",
         "Give your LLMs access to conversations from other tools when they need extra context for "
         "meta-analysis."},
        {"dollarsign.circle", "Billing & usage across tools",
         "Track how much you’re spending and using across all your AI tools in one dashboard."},
    }};
    return features;
}

std::string onboardingStatusLine(bool isRefreshing) {
    return isRefreshing
               ? "Loading your local AI tool history in the background."
               : "Tolva is ready to help you compare and understand how your AI tooling actually works.";
}

std::string onboardingWelcomeTitle() { return std::string("Welcome to ") + AppIdentity::displayName; }

std::string onboardingFeaturesTitle() {
    return std::string("What can ") + AppIdentity::displayName + " help me with?";
}

QString OnboardingFlow::defaultButtonTitle() const {
    return step_ == OnboardingStep::features ? QStringLiteral("Start Exploring") : QStringLiteral("Next");
}

void OnboardingFlow::setRefreshing(bool refreshing) {
    if (refreshing == refreshing_) return;
    refreshing_ = refreshing;
    emit refreshingChanged();
    if (!refreshing) firstRefreshEnded_ = true;
    setShowsProgress(refreshing && !firstRefreshEnded_);
}

void OnboardingFlow::noteLibraryChanged() {
    if (refreshing_) setShowsProgress(true);
}

void OnboardingFlow::setShowsProgress(bool shows) {
    if (shows == showsProgress_) return;
    showsProgress_ = shows;
    emit statusChanged();
}

QString OnboardingFlow::statusLine() const {
    return QString::fromStdString(onboardingStatusLine(showsProgress_));
}
QString OnboardingFlow::welcomeTitle() const { return QString::fromStdString(onboardingWelcomeTitle()); }
QString OnboardingFlow::featuresTitle() const { return QString::fromStdString(onboardingFeaturesTitle()); }

QVariantList OnboardingFlow::features() const {
    QVariantList list;
    for (const auto& feature : onboardingFeatures()) {
        list.append(QVariantMap{{"symbol", qtText(feature.symbol)},
                                {"title", qtText(feature.title)},
                                {"description", qtText(feature.description)}});
    }
    return list;
}

QVariantList OnboardingFlow::supportedSources() const {
    QVariantList list;
    for (SourceKind kind : allCases<SourceKind>()) {
        list.append(QVariantMap{{"kind", qtText(rawValue(kind))}, {"name", qtText(displayName(kind))}});
    }
    return list;
}

void OnboardingFlow::activateDefault() {
    switch (step_) {
        case OnboardingStep::welcome:
            return setStep(OnboardingStep::workflow);
        case OnboardingStep::workflow:
            return setStep(OnboardingStep::features);
        case OnboardingStep::features:
            emit finished();
            return;
    }
}

void OnboardingFlow::back() {
    switch (step_) {
        case OnboardingStep::welcome:
            return;
        case OnboardingStep::workflow:
            return setStep(OnboardingStep::welcome);
        case OnboardingStep::features:
            return setStep(OnboardingStep::workflow);
    }
}

void OnboardingFlow::setStep(OnboardingStep step) {
    if (step == step_) return;
    step_ = step;
    emit stepChanged();
}

}  // namespace tolva
