#pragma once
// The first-launch welcome, three steps shown one at a time: the welcome with a line that follows
// the running import, how to use Tolva from other coding tools (the workflow guide's body), and
// what Tolva helps with over the grid of supported sources. The step is the root view's state for
// its life: it is not reset when the sheet closes. QML: OnboardingFlow { refreshing: … }, told of
// every change of the library by `noteLibraryChanged()`.
//
// The line shows the import under way during the first refresh of all sources, and during a later
// one only once it changed the library: the live sync refreshes every few seconds, most of its
// refreshes find every source as it was, and through those the welcome keeps its line as the
// window keeps its lists.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <array>
#include <string>
#include <string_view>

namespace tolva {

// QML names the steps OnboardingSteps.Step.welcome, ….
namespace OnboardingSteps {
Q_NAMESPACE
QML_ELEMENT
enum class Step { welcome, workflow, features };
Q_ENUM_NS(Step)
}  // namespace OnboardingSteps
using OnboardingStep = OnboardingSteps::Step;

struct OnboardingFeature {
    std::string_view symbol;
    std::string_view title;
    std::string_view description;
};

// The four rows of the features step, in order.
const std::array<OnboardingFeature, 4>& onboardingFeatures();
// The welcome's status line, while the import of all sources runs or once it has ended.
std::string onboardingStatusLine(bool isRefreshing);
// "Welcome to Tolva" and "What can Tolva help me with?".
std::string onboardingWelcomeTitle();
std::string onboardingFeaturesTitle();

class OnboardingFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    // Steps 1 and 2 have "Back"; the welcome has none.
    Q_PROPERTY(bool showsBack READ showsBack NOTIFY stepChanged)
    // "Next", or "Start Exploring" on the last step: the button Return presses.
    Q_PROPERTY(QString defaultButtonTitle READ defaultButtonTitle NOTIFY stepChanged)
    // Whether a refresh of all sources runs (the model's isRefreshing).
    Q_PROPERTY(bool refreshing READ refreshing WRITE setRefreshing NOTIFY refreshingChanged)
    // Whether the line shows the import under way, and its text.
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY statusChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusChanged)
    Q_PROPERTY(QString welcomeTitle READ welcomeTitle CONSTANT)
    Q_PROPERTY(QString featuresTitle READ featuresTitle CONSTANT)
    Q_PROPERTY(QVariantList features READ features CONSTANT)  // symbol, title, description
    // Every source, in order, whether found or not: kind (raw value), name.
    Q_PROPERTY(QVariantList supportedSources READ supportedSources CONSTANT)

public:
    using QObject::QObject;

    int step() const { return static_cast<int>(step_); }
    OnboardingStep currentStep() const { return step_; }
    bool showsBack() const { return step_ != OnboardingStep::welcome; }
    QString defaultButtonTitle() const;
    bool refreshing() const { return refreshing_; }
    void setRefreshing(bool refreshing);
    bool showsProgress() const { return showsProgress_; }
    QString statusLine() const;
    QString welcomeTitle() const;
    QString featuresTitle() const;
    QVariantList features() const;
    QVariantList supportedSources() const;

    // The default button (Return): the next step, or on the last one `finished`.
    Q_INVOKABLE void activateDefault();
    // "Back": the step before; nothing on the welcome.
    Q_INVOKABLE void back();
    // The window's library changed (the model's libraryChanged).
    Q_INVOKABLE void noteLibraryChanged();

signals:
    void stepChanged();
    void refreshingChanged();
    void statusChanged();
    // "Start Exploring": the model records the dismissal and closes the sheet.
    void finished();

private:
    void setStep(OnboardingStep step);
    void setShowsProgress(bool shows);

    OnboardingStep step_ = OnboardingStep::welcome;
    bool refreshing_ = false;
    bool firstRefreshEnded_ = false;
    bool showsProgress_ = false;
};

}  // namespace tolva
