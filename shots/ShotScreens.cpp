#include "ShotScreens.h"

namespace tolva::shots {

const std::vector<ShotScreen>& shotScreens() {
    static const std::vector<ShotScreen> screens = {
        {"main-window", "Main.qml", ShotLibrary::generatedHome, ""},
        {"about", "Main.qml", ShotLibrary::generatedHome, "aboutDialog.open()"},
        {"startup-error", "Main.qml", ShotLibrary::unopened, ""},
        {"settings-window", "SettingsWindow.qml", ShotLibrary::generatedHome, ""},
    };
    return screens;
}

}  // namespace tolva::shots
