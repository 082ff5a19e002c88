import QtQuick
import QtQuick.Layouts
import Tolva

// The button row of the onboarding's later steps: "Back", then the step's default button.
RowLayout {
    id: buttons

    required property OnboardingFlow onboarding

    ThemedButton {
        objectName: "backButton"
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
