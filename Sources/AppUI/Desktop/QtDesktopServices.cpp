#include "AppUI/Desktop/QtDesktopServices.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "AppUI/Theme/QtText.h"
#include "Platform/Files.h"
#include "Platform/PathText.h"

namespace tolva {

bool QtClipboard::setText(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    const QString value = qtText(text);
    clipboard->clear();
    clipboard->setText(value);
    return clipboard->text() == value;
}

void QtSavePanel::present(const SavePanelRequest& request,
                          std::function<void(std::optional<std::filesystem::path>)> done) {
    // The dialog is a widget: a program without a QApplication (the pictures) has no panel to show,
    // which is as good as cancelling it.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return done(std::nullopt);
    QFileDialog dialog;
    dialog.setWindowTitle(qtText(request.title));
    dialog.setAccessibleDescription(qtText(request.message));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, !request.canCreateFolders);
    if (request.plainTextOnly) {
        dialog.setMimeTypeFilters({QStringLiteral("text/plain")});
        dialog.setDefaultSuffix(QStringLiteral("txt"));
    }
    QString directory = request.directory
                            ? qtText(request.directory->string())
                            : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(directory).isDir()) directory = QDir::homePath();
    dialog.setDirectory(directory);
    dialog.selectFile(qtText(request.proposedFileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return done(std::nullopt);
    done(std::filesystem::path(dialog.selectedFiles().constFirst().toStdString()));
}

void QtOpenPanel::present(const OpenPanelRequest& request,
                          std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return done(std::nullopt);
    QFileDialog dialog;
    dialog.setWindowTitle(qtText(request.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                       : QFileDialog::ExistingFile);
    QStringList filters;
    for (const auto& filter : request.nameFilters) filters << qtText(filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted) return done(std::nullopt);
    std::vector<std::filesystem::path> files;
    for (const QString& file : dialog.selectedFiles()) files.emplace_back(file.toStdString());
    done(std::move(files));
}

namespace {

// No file manager answers: the desktop's opener (xdg-open, which QDesktopServices runs too) shows
// the item's parent, where the item is. Its exit says whether it could.
void openParentFolder(const std::filesystem::path& item, std::function<void(std::string reason)> failed) {
    const std::string parent = paths::deletingLastComponent(item.string());
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(opener, &QProcess::finished, [opener, failed](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0) {
            const QString said = QString::fromLocal8Bit(opener->readAll()).simplified();
            failed("no file manager answered, and xdg-open could not open its folder" +
                   (said.isEmpty() ? std::string(".") : " (" + said.toStdString() + ")."));
        }
        opener->deleteLater();
    });
    QObject::connect(opener, &QProcess::errorOccurred, [opener, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        failed("no file manager answered, and xdg-open could not be started to open its folder.");
        opener->deleteLater();
    });
    opener->start(QStringLiteral("xdg-open"), {QString::fromStdString(parent.empty() ? "/" : parent)});
}

}  // namespace

void DesktopWorkspace::revealInFileManager(const std::filesystem::path& item,
                                           std::function<void(std::string reason)> failed) {
    if (files::status(item).isGone()) return failed("it does not exist.");
    const QString path = QString::fromStdString(item.string());
    QDBusMessage showItems = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    showItems << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(showItems);
    // Without a session bus the call has failed already, and a watcher would never hear of it.
    if (call.isFinished()) {
        if (call.isError()) openParentFolder(item, std::move(failed));
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(call);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, item, failed] {
        if (watcher->isError()) openParentFolder(item, failed);
        watcher->deleteLater();
    });
}

void DesktopWorkspace::openAddress(const std::string& address) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

}  // namespace tolva
