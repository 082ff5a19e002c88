#pragma once
// What the model asks of the desktop: the clipboard, the save and open panels, the file manager,
// the web browser and other applications that show a folder or a file. Small interfaces, so tests
// run without a desktop; the Qt implementations are in QtDesktopServices. All are called on the GUI
// thread.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolva {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces whatever the clipboard held by the text, as plain text; false when the clipboard
    // did not take it.
    virtual bool setText(const std::string& text) = 0;
};

// What the save panel proposes and says.
struct SavePanelRequest {
    std::string title;
    std::string message;
    std::string proposedFileName;
    // The folder the panel starts in; without one, the user's documents folder (else the home
    // folder).
    std::optional<std::filesystem::path> directory = std::nullopt;
    bool plainTextOnly = true;
    bool canCreateFolders = true;

    bool operator==(const SavePanelRequest&) const = default;
};

class SavePanel {
public:
    virtual ~SavePanel() = default;
    // Asks the user where to save, modally, and hands the chosen file to `done` on the GUI thread:
    // absent when the user cancelled. `done` may run before this returns.
    virtual void present(const SavePanelRequest& request,
                         std::function<void(std::optional<std::filesystem::path>)> done) = 0;
};

// What the open panel asks for.
struct OpenPanelRequest {
    std::string title;
    // Name filters as the dialog shows them, e.g. "Markdown and plain text (*.md *.txt)".
    std::vector<std::string> nameFilters;
    bool allowsMultipleSelection = false;

    bool operator==(const OpenPanelRequest&) const = default;
};

class OpenPanel {
public:
    virtual ~OpenPanel() = default;
    // Asks the user for files, modally, and hands the chosen ones to `done` in the order given:
    // absent when the user cancelled or the dialog failed. `done` may run before this returns.
    virtual void present(const OpenPanelRequest& request,
                         std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) = 0;
};

class Workspace {
public:
    virtual ~Workspace() = default;
    // Shows the file manager with the folder or file selected in its parent, else (no file manager
    // answers) opens the parent folder with the desktop's default application. When neither can
    // show it, `failed` is called on the GUI thread with the reason, a sentence ("it does not
    // exist."), possibly after this returned.
    virtual void revealInFileManager(const std::filesystem::path& item,
                                     std::function<void(std::string reason)> failed) = 0;
    // Opens a web address in the desktop's web browser, or a file in the desktop's default
    // application for its type. When nothing could open it, `failed` is called on the GUI thread
    // with the reason, a sentence, possibly after this returned. Callers pass only addresses and
    // files they have checked.
    virtual void openAddress(const std::string& address, std::function<void(std::string reason)> failed) = 0;
    virtual void openFile(const std::filesystem::path& file,
                          std::function<void(std::string reason)> failed) = 0;
};

// What the window's status line says when the file manager could not show `item`.
inline std::string fileManagerFailure(const std::filesystem::path& item, const std::string& reason) {
    return "Couldn’t show “" + item.string() + "” in the file manager: " + reason;
}

// What the window's status line says when nothing could open an address or a file.
inline std::string openFailure(const std::string& addressOrFile, const std::string& reason) {
    return "Couldn’t open “" + addressOrFile + "”: " + reason;
}

// An installed application that can open a folder (the open-in launcher lists them).
class OpenInDestination {
public:
    virtual ~OpenInDestination() = default;
    // Opens the folder in the application; absent when the application was started, else the
    // failure as the status line shows it, with its reason.
    virtual std::optional<std::string> open(const std::filesystem::path& folder) const = 0;
};

}  // namespace tolva
