#pragma once
// The desktop services of DesktopServices.h over Qt and the desktop's D-Bus services.
#include "AppUI/Desktop/DesktopServices.h"

namespace tolva {

// The system clipboard (QClipboard).
class QtClipboard final : public Clipboard {
public:
    bool setText(const std::string& text) override;
};

// The file dialogs (QFileDialog, the desktop portal's where the platform theme uses it), run
// modally. Without a QApplication they answer as if cancelled.
class QtSavePanel final : public SavePanel {
public:
    void present(const SavePanelRequest& request,
                 std::function<void(std::optional<std::filesystem::path>)> done) override;
};

class QtOpenPanel final : public OpenPanel {
public:
    void present(const OpenPanelRequest& request,
                 std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) override;
};

// The file manager over D-Bus (org.freedesktop.FileManager1.ShowItems), else the item's parent
// folder opened by the desktop's default handler (xdg-open, whose failure is reported); addresses
// and files through the default handler too, else, without xdg-open, through the browser or opener
// Qt finds (which says only whether it found one).
class DesktopWorkspace final : public Workspace {
public:
    void revealInFileManager(const std::filesystem::path& item,
                             std::function<void(std::string reason)> failed) override;
    void openAddress(const std::string& address, std::function<void(std::string reason)> failed) override;
    void openFile(const std::filesystem::path& file, std::function<void(std::string reason)> failed) override;
};

}  // namespace tolva
