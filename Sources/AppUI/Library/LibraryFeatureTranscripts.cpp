// Transcripts out of the application (clipboard, exported file) and Cursor's Markdown exports in.
#include <QJSValue>
#include <QPointer>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "AppCore/ConversationTranscriptFormatter.h"
#include "AppUI/Library/LibraryFeature.h"
#include "AppUI/Library/ModelWork.h"
#include "AppUI/Transcript/TranscriptFilename.h"
#include "Platform/Error.h"
#include "Platform/Files.h"

namespace tolva {
namespace {

using modelwork::attempt;
using modelwork::inBackground;
namespace fs = std::filesystem;

// A JavaScript function handed a Bool; nothing for anything else.
std::function<void(bool)> callbackOf(const QJSValue& function) {
    // A value that is not callable, such as undefined, makes the result quietly dropped, so QML
    // may pass no callback at all.
    return [function](bool result) mutable {
        if (function.isCallable()) function.call({QJSValue(result)});
    };
}

// What a project copy read: the transcript and how many conversations it holds, or why not.
struct ProjectTranscript {
    // The default outcome is failed, so a transcript returned early with only its error set reads
    // as a failure.
    enum class Outcome { copied, nothingFound, failed } outcome = Outcome::failed;
    std::string text;
    std::size_t count = 0;
    std::string error;
};

// Runs off the GUI thread. The conversation list is one read, and each detail is a separate read,
// so the details may come from later snapshots than the list.
ProjectTranscript readProjectTranscript(ModelDatabase& database, const std::string& folder,
                                        bool includeHidden, const std::string& displayName) {
    ProjectTranscript transcript;
    auto all = attempt(
        [&] { return database.read([&](LibraryReader& r) { return r.allConversations(includeHidden); }); });
    if (!all.succeeded()) {
        transcript.error = all.error;
        return transcript;
    }
    // Each distinct path is normalised once.
    std::unordered_map<std::string, bool> inFolder;
    std::vector<ConversationDetail> details;
    for (const ConversationRecord& conversation : *all.value) {
        // A conversation with no project path never belongs to a folder.
        if (!conversation.projectPath) continue;
        // try_emplace stores a false placeholder only the first time a raw path appears, and added
        // says whether to compute it. Ten conversations sharing one raw path are normalised once.
        auto [place, added] = inFolder.try_emplace(*conversation.projectPath, false);
        if (added) place->second = ConversationProjectGrouping::normalizedProjectPath(conversation) == folder;
        if (!place->second) continue;
        auto detail = attempt([&] {
            return database.read(
                [&](LibraryReader& r) { return r.conversationDetail(conversation.stableID); });
        });
        // One failed detail read aborts the whole copy with that error, and the details gathered
        // so far are discarded.
        if (!detail.succeeded()) {
            transcript.error = detail.error;
            return transcript;
        }
        if (*detail.value) details.push_back(std::move(**detail.value));  // a vanished one is skipped
    }
    // Finding nothing is its own outcome, so the caller reports it instead of copying an empty
    // transcript.
    if (details.empty()) {
        transcript.outcome = ProjectTranscript::Outcome::nothingFound;
        return transcript;
    }
    transcript.outcome = ProjectTranscript::Outcome::copied;
    transcript.count = details.size();
    transcript.text =
        ConversationTranscriptFormatter::formattedProjectConversations(displayName, folder, details);
    return transcript;
}

// Puts the file in place of the destination whole: written to a temporary name beside it, then
// renamed over it, so a failure leaves the earlier import as it was. A file that already is the
// destination stays as it is.
void copyReplacing(const fs::path& file, const fs::path& destination) {
    std::error_code unknown;
    // If either path is missing, as on the first import, equivalent reports false with the error
    // code set, and the copy goes ahead.
    if (fs::equivalent(file, destination, unknown)) return;
    auto bytes = files::readRegularFile(file);
    // The thrown Error is caught by attempt in the caller and becomes the outcome's error text.
    if (!bytes) throw Error("The file “" + file.filename().string() + "” couldn't be read.");
    files::writeFileAtomically(destination, *bytes);
}

}  // namespace

bool LibraryFeature::copyText(const std::string& text) {
    // Empty text returns false without touching the clipboard, so a blank transcript is reported
    // as a failed copy.
    if (text.empty()) return false;
    return services_.clipboard->setText(text);
}

bool LibraryFeature::copyText(const QString& text) { return copyText(text.toStdString()); }

void LibraryFeature::copySelectedConversation(std::function<void(bool)> done) {
    // done is called without a check on both paths, so it must hold a function.
    if (!conversationDetail_) return done(false);
    copyFormattedTranscript(*conversationDetail_, std::move(done));
}

void LibraryFeature::copySelectedConversation(const QJSValue& done) {
    copySelectedConversation(callbackOf(done));
}

void LibraryFeature::copyFormattedTranscript(ConversationDetail detail, std::function<void(bool)> done) {
    // The detail is moved into the task and formatted off the GUI thread. The clipboard write
    // happens in the completion, and a later change of selection does not affect what is copied.
    inBackground(
        *services_.tasks, this,
        [detail = std::move(detail)] {
            return ConversationTranscriptFormatter::formattedConversation(detail);
        },
        [this, done = std::move(done)](std::string transcript) { done(copyText(transcript)); });
}

void LibraryFeature::copyProjectConversations(const std::optional<std::string>& path,
                                              std::function<void(bool)> done) {
    if (!services_.database) return done(false);
    auto folder = ConversationProjectGrouping::normalizedProjectPath(path);
    if (!folder) return done(false);
    // The display name and the hidden-conversations flag are read from the current settings here
    // and captured by value, so the background work reads no settings.
    const std::string displayName = projectFolderDisplayName(folder);
    auto work = [database = services_.database, folder = *folder, displayName,
                 includeHidden = services_.settingsStore->snapshot().showHiddenConversations] {
        return readProjectTranscript(*database, folder, includeHidden, displayName);
    };
    inBackground(*services_.tasks, this, std::move(work),
                 [this, displayName, done = std::move(done)](ProjectTranscript transcript) {
                     using Outcome = ProjectTranscript::Outcome;
                     // Each failure sets its own error and reports false. Success clears the error
                     // before the status line is set.
                     if (transcript.outcome == Outcome::failed) {
                         setWriterError(transcript.error);
                         return done(false);
                     }
                     if (transcript.outcome == Outcome::nothingFound) {
                         setWriterError("No conversations found for " + displayName + ".");
                         return done(false);
                     }
                     if (!copyText(transcript.text)) {
                         setWriterError("Couldn't copy conversations for " + displayName + ".");
                         return done(false);
                     }
                     setWriterError(std::nullopt);
                     // Produces "Copied 1 conversation from X" for a count of 1, and "Copied 3
                     // conversations from X" for a count of 3.
                     setWriterStatus("Copied " + std::to_string(transcript.count) + " conversation" +
                                     (transcript.count == 1 ? "" : "s") + " from " + displayName);
                     done(true);
                 });
}

void LibraryFeature::copyProjectConversations(const QString& path, const QJSValue& done) {
    copyProjectConversations(path.isNull() ? std::nullopt : std::optional<std::string>(path.toStdString()),
                             callbackOf(done));
}

void LibraryFeature::exportSelectedConversation(std::function<void(bool)> done) {
    if (!conversationDetail_) return done(false);
    SavePanelRequest request;
    request.title = "Export Conversation";
    request.message = "Save the selected conversation transcript as a text file.";
    request.proposedFileName =
        TranscriptFilename::suggestedTranscriptFilename(conversationDetail_->conversation);
    // The dialog opens in the folder of the last chosen export file, or whatever lastExportFolder_
    // holds before any export.
    request.directory = lastExportFolder_;
    QPointer<LibraryFeature> self(this);
    // The detail is copied when the dialog opens, so the export writes that conversation even if
    // the selection changes while the dialog is up.
    services_.savePanel->present(request, [self, detail = *conversationDetail_,
                                           done = std::move(done)](std::optional<fs::path> file) mutable {
        // If the feature is gone, done is not called at all.
        if (!self) return;
        // Cancelling the dialog reports false and sets no error.
        if (!file) return done(false);
        // The folder is remembered as soon as a file is chosen, even if the write later fails.
        self->lastExportFolder_ = file->parent_path();
        auto work = [detail = std::move(detail), file = *file] {
            return attempt([&] {
                // The transcript is formatted and written together in the background, and a write
                // error is caught by attempt.
                files::writeFileAtomically(file,
                                           ConversationTranscriptFormatter::formattedConversation(detail));
            });
        };
        inBackground(*self->services_.tasks, self, std::move(work),
                     [self, done = std::move(done)](modelwork::Outcome<std::monostate> written) {
                         if (!written.succeeded()) {
                             self->setWriterError(written.error);
                             return done(false);
                         }
                         // The error from an earlier failure is cleared before the success status
                         // is set.
                         self->setWriterError(std::nullopt);
                         self->setWriterStatus("Transcript exported");
                         done(true);
                     });
    });
}

void LibraryFeature::exportSelectedConversation(const QJSValue& done) {
    exportSelectedConversation(callbackOf(done));
}

void LibraryFeature::importCursorMarkdownFiles(const std::vector<fs::path>& picked,
                                               std::function<void()> done) {
    // Preparing the import directory is inside attempt, so a failure there is reported like a
    // failed copy.
    auto work = [environment = environment_, picked] {
        return attempt([&] {
            const fs::path folder = environment.prepareCursorImportDirectory();
            // Files are copied in the order picked, each under its own filename. The first failure
            // throws and stops the rest, while earlier copies stay in place. Two picked files with
            // the same name leave the later one.
            for (const fs::path& file : picked) copyReplacing(file, folder / file.filename());
        });
    };
    inBackground(*services_.tasks, this, std::move(work),
                 [this, done = std::move(done)](modelwork::Outcome<std::monostate> copied) mutable {
                     if (!copied.succeeded()) {
                         // On failure there is no refresh, but done still runs.
                         setWriterError(copied.error);
                         if (done) done();
                         return;
                     }
                     // On success, done is handed to refreshAll rather than called here.
                     refreshAll(std::move(done));
                 });
}

void LibraryFeature::importCursorMarkdownFiles(const QStringList& files) {
    std::vector<fs::path> paths;
    for (const QString& file : files) paths.emplace_back(file.toStdString());
    // This overload passes no completion; the completion checks done before calling it.
    importCursorMarkdownFiles(paths);
}

}  // namespace tolva
