#pragma once
// The file dialog that picks files to open, behind an interface so that tests run without a
// desktop; QtOpenPanel is the real one. GUI thread only.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolva {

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

// The desktop's file dialog (QFileDialog; the desktop portal's where the platform theme uses it).
// Needs a QApplication: without one the dialog fails.
class QtOpenPanel final : public OpenPanel {
public:
    void present(const OpenPanelRequest& request,
                 std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) override;
};

}  // namespace tolva
