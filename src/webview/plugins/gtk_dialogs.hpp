#pragma once
// The dialogs the user sees: GTK file choosers and message dialogs, shown on
// the main thread while the calling task waits for the answer.

#include "webview/plugins/dialog_backend.hpp"

namespace zelmo::webview::plugins {

class GtkDialogs final : public DialogBackend {
 public:
  std::expected<nlohmann::json, std::string> pick_file(const FileDialogOptions& options, bool saving) override;
  std::expected<ButtonRole, std::string> choose_button(const MessageDialog& dialog) override;
  std::expected<bool, std::string> confirm(const MessageDialog& dialog) override;
};

}  // namespace zelmo::webview::plugins
