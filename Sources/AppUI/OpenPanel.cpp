/*
 * Shows a modal QFileDialog built from the request and passes the chosen paths, or nothing on
 * cancel, to the callback.
 */
#include "AppUI/OpenPanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

namespace tolva {

void QtOpenPanel::present(const OpenPanelRequest& request,
                          std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) {
    // Without a QApplication no widget dialog can exist, so a missing one is reported to `done` as
    // a cancel.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return done(std::nullopt);
    QFileDialog dialog;
    dialog.setWindowTitle(QString::fromStdString(request.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                       : QFileDialog::ExistingFile);
    QStringList filters;
    for (const auto& filter : request.nameFilters) filters << QString::fromStdString(filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    // exec runs a nested event loop until the dialog closes; anything but Accepted counts as
    // cancelled.
    if (dialog.exec() != QDialog::Accepted) return done(std::nullopt);
    std::vector<std::filesystem::path> files;
    for (const QString& file : dialog.selectedFiles()) files.emplace_back(file.toStdString());
    done(std::move(files));
}

}  // namespace tolva
