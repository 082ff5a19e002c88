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
#include <memory>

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

// How the desktop's opener ended when it could not open what it was given: whether it started at
// all, and the end of what it said.
struct OpenerFailure {
    bool started = false;
    std::string said;
};

// The desktop's opener (xdg-open, which QDesktopServices runs too) on `target`: a folder, a file or
// a web address. Its exit says whether it could. It may run as long as the program it started (a
// browser in a desktop without a session of its own), so only the end of what it says is kept.
void runDesktopOpener(const QString& target, std::function<void(OpenerFailure)> failed) {
    constexpr qsizetype kKeptOutput = 1024;
    auto* opener = new QProcess(QCoreApplication::instance());
    auto said = std::make_shared<QByteArray>();
    opener->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(opener, &QProcess::readyRead, [opener, said] {
        said->append(opener->readAll());
        if (said->size() > kKeptOutput) *said = said->right(kKeptOutput);
    });
    QObject::connect(opener, &QProcess::finished,
                     [opener, said, failed](int code, QProcess::ExitStatus status) {
                         said->append(opener->readAll());
                         if (status != QProcess::NormalExit || code != 0)
                             failed({true, QString::fromLocal8Bit(*said).simplified().toStdString()});
                         opener->deleteLater();
                     });
    QObject::connect(opener, &QProcess::errorOccurred, [opener, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        failed({false, {}});
        opener->deleteLater();
    });
    opener->start(QStringLiteral("xdg-open"), {target});
}

// " (what it said)." or ".".
std::string saying(const std::string& said) { return said.empty() ? std::string(".") : " (" + said + ")."; }

// No file manager answers: the desktop's opener shows the item's parent, where the item is.
void openParentFolder(const std::filesystem::path& item, std::function<void(std::string reason)> failed) {
    const std::string parent = paths::deletingLastComponent(item.string());
    runDesktopOpener(QString::fromStdString(parent.empty() ? "/" : parent), [failed](OpenerFailure failure) {
        failed(failure.started
                   ? "no file manager answered, and xdg-open could not open its folder" + saying(failure.said)
                   : "no file manager answered, and xdg-open could not be started to open its folder.");
    });
}

// The desktop's opener on `url`; without one, Qt's own search for a browser or an opener, which
// reports only whether it found one.
void openURL(const QUrl& url, const char* missing, std::function<void(std::string reason)> failed) {
    runDesktopOpener(url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded),
                     [url, missing, failed](OpenerFailure failure) {
                         if (failure.started)
                             return failed("xdg-open could not open it" + saying(failure.said));
                         if (!QDesktopServices::openUrl(url))
                             failed(std::string("xdg-open could not be started, and ") + missing);
                     });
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

void DesktopWorkspace::openAddress(const std::string& address,
                                   std::function<void(std::string reason)> failed) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return failed("it is not a web address.");
    openURL(url, "no web browser was found.", std::move(failed));
}

void DesktopWorkspace::openFile(const std::filesystem::path& file,
                                std::function<void(std::string reason)> failed) {
    if (files::status(file).isGone()) return failed("it does not exist.");
    openURL(QUrl::fromLocalFile(QString::fromStdString(file.string())),
            "no application was found to open it.", std::move(failed));
}

}  // namespace tolva
