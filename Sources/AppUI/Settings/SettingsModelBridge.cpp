#include "AppUI/Settings/SettingsModelBridge.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

#include "AppUI/Theme/QtText.h"

namespace tolva {

std::vector<std::string> SettingsModelBridge::archivedProjectPaths() {
    std::vector<std::string> paths;
    if (!model_) return paths;
    for (const QString& path : model_->property("archivedProjectPaths").toStringList())
        paths.push_back(path.toStdString());
    return paths;
}

std::string SettingsModelBridge::projectFolderDisplayName(const std::string& path) {
    QString name;
    if (model_) {
        QMetaObject::invokeMethod(model_, "projectFolderDisplayName", Qt::DirectConnection,
                                  Q_RETURN_ARG(QString, name), Q_ARG(QString, qtText(path)));
    }
    return name.toStdString();
}

void SettingsModelBridge::unarchiveProjectFolder(const std::string& path) {
    if (model_)
        QMetaObject::invokeMethod(model_, "unarchiveProjectFolder", Qt::DirectConnection,
                                  Q_ARG(QString, qtText(path)));
}

void SettingsModelBridge::unarchiveConversation(const std::string& stableID) {
    if (model_)
        QMetaObject::invokeMethod(model_, "unarchiveConversation", Qt::DirectConnection,
                                  Q_ARG(QString, qtText(stableID)));
}

void SettingsModelBridge::importCursorMarkdownFiles(const std::vector<std::filesystem::path>& files) {
    if (!model_) return;
    QStringList paths;
    for (const auto& file : files) paths << QString::fromStdString(file.string());
    QMetaObject::invokeMethod(model_, "importCursorMarkdownFiles", Qt::DirectConnection,
                              Q_ARG(QStringList, paths));
}

}  // namespace tolva
