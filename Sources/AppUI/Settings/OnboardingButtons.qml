import QtQuick
import QtQuick.Layouts
import Tolva

// The onboarding's button row: "Back" (on the later steps only), then the step's default button.
RowLayout {
    id: buttons

    required property OnboardingFlow onboarding

    ThemedButton {
        objectName: "backButton"
        visible: buttons.onboarding.showsBack
        text: "Back"
        onClicked: buttons.onboarding.back()
    }
    Item {
        Layout.fillWidth: true
    }
    ThemedButton {
        objectName: "defaultButton"
        text: buttons.onboarding.defaultButtonTitle
        highlighted: true
        onClicked: buttons.onboarding.activateDefault()
    }
}
