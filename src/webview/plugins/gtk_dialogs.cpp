// The GTK dialogs. A command body waits on the task pool while its dialog
// runs on the main thread, so the page's other calls keep flowing.

#include "webview/plugins/gtk_dialogs.hpp"

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "base/try.hpp"
#include "webview/main_thread.hpp"

namespace zelmo::webview::plugins {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using DialogResult = std::expected<Json, std::string>;

// Runs `show` on the main thread and waits for the result it delivers.
DialogResult run_on_main_thread(std::function<void(std::function<void(DialogResult)>)> show) {
  // std::function needs copyable closures and a promise can only be moved, so the closures share
  // it through a pointer. The calling thread blocks until the answer arrives, so this must not be
  // called on the main thread, whose loop has to run the dialog.
  auto promise = std::make_shared<std::promise<DialogResult>>();
  auto future = promise->get_future();
  on_main_thread([show = std::move(show), promise] {
    // Without a display no GTK window can be made, so the waiting caller gets an error instead.
    if (!gdk_display_get_default()) {
      promise->set_value(std::unexpected(std::string("dialogs need a display")));
      return;
    }
    show([promise](DialogResult result) { promise->set_value(std::move(result)); });
  });
  try {
    return future.get();
  } catch (const std::future_error&) {
    return std::unexpected(std::string("the dialog closed without an answer"));
  }
}

// Picks the active visible top-level window, or else the first visible one, and null if there is
// none. Popup windows are passed over. GTK owns the windows, so only the list is freed.
GtkWindow* dialog_parent() {
  GtkWindow* parent = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (!gtk_widget_get_visible(GTK_WIDGET(window)) || gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL)
      continue;
    if (!parent || gtk_window_is_active(window)) parent = window;
  }
  g_list_free(windows);
  return parent;
}

// Calls `respond(dialog, response)` once when the dialog answers, then
// destroys the dialog.
template <class Respond>
void on_response(GtkWidget* dialog, Respond respond) {
  // The handler is moved to the heap because it must outlive this call. GTK deletes it through the
  // destroy notify when the signal connection goes away, so it must not be freed anywhere else.
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        (*static_cast<Respond*>(data))(d, response);
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      new Respond(std::move(respond)), [](gpointer data, GClosure*) { delete static_cast<Respond*>(data); },
      GConnectFlags(0));
}

// "*.mkv" matching any letter case, as extensions on disk vary.
std::string any_case_pattern(const std::string& extension) {
  // "*" stands for any file and must not become "*.*", which would miss names without a dot.
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (char c : extension) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) {
      pattern += c;
      continue;
    }
    // Setting bit 0x20 turns an ASCII letter into lower case, and the capital is derived from
    // that. "Mp4" gives "*.[mM][pP]4"; digits and other bytes are copied as they are.
    char low = static_cast<char>(c | 0x20);
    pattern += '[';
    pattern += low;
    pattern += static_cast<char>(low - 'a' + 'A');
    pattern += ']';
  }
  return pattern;
}

// A folder is opened as such, and an existing file is preselected when opening. Otherwise the
// parent folder is shown if it exists and, when saving, the name is filled in: "/home/u/new.txt"
// opens "/home/u" with "new.txt". The error_code overloads keep a failed lookup from throwing.
void apply_default_path(GtkFileChooser* chooser, const std::string& given, bool saving) {
  std::error_code ec;
  fs::path path(given);
  if (fs::is_directory(path, ec)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (!saving && fs::exists(path, ec)) {
    gtk_file_chooser_set_filename(chooser, path.c_str());
    return;
  }
  if (path.has_parent_path() && fs::is_directory(path.parent_path(), ec))
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  if (saving && path.has_filename()) gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
}

void show_file_dialog(const FileDialogOptions& options, bool saving, std::function<void(DialogResult)> done) {
  // Saving takes precedence over `directory`, and likewise switches off `multiple` below, so a
  // save yields a single path.
  GtkFileChooserAction action = saving              ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = options.title.value_or(saving ? "Save" : "Open");
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), dialog_parent(), action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, saving ? "_Save" : "_Open",
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // Limits the choice to local files, since the answer is delivered as file-system paths.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  bool multiple = options.multiple && !saving;
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  for (const auto& f : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& extension : f.extensions) gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  if (options.default_path) apply_default_path(chooser, *options.default_path, saving);

  // Any response but accept, closing the window included, delivers null. `multiple` decides the
  // form of the answer: with it set the page gets a list even for one file. GTK hands over the
  // names, so they are copied into JSON and then freed.
  on_response(dialog, [multiple, done = std::move(done)](GtkDialog* d, gint response) {
    if (response != GTK_RESPONSE_ACCEPT) {
      done(Json(nullptr));
      return;
    }
    auto* chooser = GTK_FILE_CHOOSER(d);
    if (!multiple) {
      char* name = gtk_file_chooser_get_filename(chooser);
      done(name ? Json(std::string(name)) : Json(nullptr));
      g_free(name);
      return;
    }
    Json paths = Json::array();
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = names; item; item = item->next) paths.push_back(std::string(static_cast<char*>(item->data)));
    g_slist_free_full(names, g_free);
    done(std::move(paths));
  });
  gtk_widget_show(dialog);
}

// The response handler in show_message_dialog maps these values back to roles, so both mappings
// must be changed together.
gint response_of(ButtonRole role) {
  switch (role) {
    case ButtonRole::Primary: return GTK_RESPONSE_OK;
    case ButtonRole::No: return GTK_RESPONSE_NO;
    case ButtonRole::Cancel: return GTK_RESPONSE_CANCEL;
  }
  return GTK_RESPONSE_OK;
}

// Delivers the index of the chosen role (as a JSON number).
void show_message_dialog(const std::string& message, const std::string& title, GtkMessageType type,
                         const MessageButtons& buttons, std::function<void(DialogResult)> done) {
  // The message goes in as an argument to "%s", because GTK reads that parameter as a printf
  // format and a percent sign in the text would otherwise be interpreted.
  GtkWidget* dialog = gtk_message_dialog_new(dialog_parent(), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                             message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  for (const auto& [role, label] : buttons.buttons)
    gtk_dialog_add_button(GTK_DIALOG(dialog), label.c_str(), response_of(role));
  // Closing the window sends a response that belongs to no button, GTK_RESPONSE_DELETE_EVENT, and
  // is answered with close_role(). That role is worked out now and captured by value, as `buttons`
  // may be gone when the user answers.
  on_response(dialog, [close = buttons.close_role(), done = std::move(done)](GtkDialog*, gint response) {
    ButtonRole role = response == GTK_RESPONSE_OK   ? ButtonRole::Primary
                : response == GTK_RESPONSE_NO ? ButtonRole::No
                : response == GTK_RESPONSE_CANCEL ? ButtonRole::Cancel
                                                  : close;
    done(Json(static_cast<int>(role)));
  });
  gtk_widget_show(dialog);
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::Info: return GTK_MESSAGE_INFO;
    case MessageKind::Warning: return GTK_MESSAGE_WARNING;
    case MessageKind::Error: return GTK_MESSAGE_ERROR;
  }
  return GTK_MESSAGE_INFO;
}

}  // namespace

std::expected<Json, std::string> GtkDialogs::pick_file(const FileDialogOptions& options, bool saving) {
  // The options are captured by value, so the closure run on the main thread does not refer to the
  // caller's object.
  return run_on_main_thread([options, saving](std::function<void(DialogResult)> done) {
    show_file_dialog(options, saving, std::move(done));
  });
}

std::expected<ButtonRole, std::string> GtkDialogs::choose_button(const MessageDialog& dialog) {
  auto chosen = ZELMO_TRY(run_on_main_thread([dialog](std::function<void(DialogResult)> done) {
    show_message_dialog(dialog.message, dialog.title, message_type(dialog.kind), dialog.buttons, std::move(done));
  }));
  // Undoes the cast to int in show_message_dialog: the role travels as a JSON number because
  // run_on_main_thread carries only JSON results.
  return static_cast<ButtonRole>(chosen.get<int>());
}

std::expected<bool, std::string> GtkDialogs::confirm(const MessageDialog& dialog) {
  auto role = ZELMO_TRY(choose_button(dialog));
  // Every role but Primary is false, so No and Cancel look the same to the caller. A failure to
  // show the dialog stays an error and is not turned into false.
  return role == ButtonRole::Primary;
}

}  // namespace zelmo::webview::plugins
