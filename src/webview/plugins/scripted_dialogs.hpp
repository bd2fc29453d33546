#pragma once
// Dialogs that are never shown: each one takes the next answer of a list (a
// path, a list of paths or null for open and save, a button label for a
// message, true or false for ask and confirm). For tests, and for end-to-end
// runs of the program that must get past a dialog.

#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "webview/plugins/dialog_backend.hpp"

namespace zelmo::webview::plugins {

class ScriptedDialogs final : public DialogBackend {
 public:
  explicit ScriptedDialogs(const nlohmann::json& answers);

  // The answers from a file holding a JSON list.
  static std::expected<std::shared_ptr<ScriptedDialogs>, std::string> from_file(const std::filesystem::path& file);

  std::expected<nlohmann::json, std::string> pick_file(const FileDialogOptions& options, bool saving) override;
  std::expected<ButtonRole, std::string> choose_button(const MessageDialog& dialog) override;
  std::expected<bool, std::string> confirm(const MessageDialog& dialog) override;

 private:
  std::expected<nlohmann::json, std::string> next();

  std::mutex mutex_;
  std::deque<nlohmann::json> answers_;
};

}  // namespace zelmo::webview::plugins
