// tolva-app: the desktop application. Everything but the entry is in AppUI.
#include <QtQml/qqmlextensionplugin.h>

#include "AppUI/TolvaApplication.h"

Q_IMPORT_QML_PLUGIN(TolvaPlugin)

int main(int argc, char** argv) { return tolva::TolvaApplication::run(argc, argv); }
