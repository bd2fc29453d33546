#pragma once
// What the dialog plugin asks of a dialog: a file to open or save, a message
// with buttons, a yes-or-no question. The plugin reads and checks the page's
// options; a backend only shows (or answers) the dialog. The shell runs the
// GTK dialogs; tests and scripted runs answer from a list.

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelmo::webview::plugins {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  bool directory = false;
  bool multiple = false;
  std::vector<FileFilter> filters;
};

// The roles of a message dialog's buttons; closing the dialog counts as the
// cancel button, else "no", else the only button.
enum class ButtonRole { Primary, No, Cancel };

struct MessageButtons {
  std::vector<std::pair<ButtonRole, std::string>> buttons;

  const std::string& label(ButtonRole role) const {
    for (const auto& [r, l] : buttons)
      if (r == role) return l;
    return buttons.front().second;
  }
  ButtonRole close_role() const {
    for (ButtonRole role : {ButtonRole::Cancel, ButtonRole::No})
      for (const auto& [r, l] : buttons)
        if (r == role) return role;
    return ButtonRole::Primary;
  }
};

enum class MessageKind { Info, Warning, Error };

struct MessageDialog {
  std::string message;
  std::string title;
  MessageKind kind = MessageKind::Info;
  MessageButtons buttons;
};

class DialogBackend {
 public:
  virtual ~DialogBackend() = default;

  // The picked path, a list of paths (open with `multiple`), or null when
  // the user cancelled. Whatever is answered here counts as picked by the
  // user: the plugin lets it into the file-system scope.
  virtual std::expected<nlohmann::json, std::string> pick_file(const FileDialogOptions& options, bool saving) = 0;

  // The role of the button chosen; closing the dialog answers close_role().
  virtual std::expected<ButtonRole, std::string> choose_button(const MessageDialog& dialog) = 0;

  // A question of two buttons (ask, confirm): true when the primary one was chosen.
  virtual std::expected<bool, std::string> confirm(const MessageDialog& dialog) = 0;
};

}  // namespace zelmo::webview::plugins
