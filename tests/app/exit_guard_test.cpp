// How the process ends: the checkpoint on every exit request, the question
// while a recording runs, and what each answer does.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/exit_guard.hpp"
#include "dvr/dvr_state.hpp"
#include "dvr/recordings.hpp"
#include "support/fake_window.hpp"
#include "support/temp_folder.hpp"
#include "webview/plugins/scripted_dialogs.hpp"

namespace zelmo::app {
namespace {

using namespace std::chrono_literals;

struct FakeRecordings : dvr::RecordingManager {
  std::atomic<bool> running{true};
  std::atomic<int> stops{0};
  std::vector<std::string> active_recordings() const override {
    return running ? std::vector<std::string>{"rec-1"} : std::vector<std::string>{};
  }
  void stop_dvr_system(dvr::DvrStopCause) override {
    ++stops;
    running = false;
  }
};

// Records what the dialog was asked and answers from a list.
struct AskedDialogs : webview::plugins::DialogBackend {
  explicit AskedDialogs(nlohmann::json answers) : scripted(std::move(answers)) {}
  webview::plugins::ScriptedDialogs scripted;
  std::atomic<int> shown{0};
  webview::plugins::MessageDialog last;
  std::expected<nlohmann::json, std::string> pick_file(const webview::plugins::FileDialogOptions& o, bool s) override {
    return scripted.pick_file(o, s);
  }
  std::expected<webview::plugins::ButtonRole, std::string> choose_button(
      const webview::plugins::MessageDialog& dialog) override {
    last = dialog;
    ++shown;
    return scripted.choose_button(dialog);
  }
  std::expected<bool, std::string> confirm(const webview::plugins::MessageDialog& dialog) override {
    return scripted.confirm(dialog);
  }
};

class ExitGuardTest : public ::testing::Test {
 protected:
  void start_dvr() { ASSERT_TRUE(dvr::start_dvr_database(app_, temp_.path())); }
  void with_recording() { states_.manage<dvr::RecordingManager>(recordings_); }
  std::shared_ptr<AskedDialogs> answering(nlohmann::json answers) {
    auto dialogs = std::make_shared<AskedDialogs>(std::move(answers));
    states_.manage<webview::plugins::DialogBackend>(dialogs);
    return dialogs;
  }
  // Waits for what the dialog's worker does after the answer.
  template <class Done>
  static bool eventually(Done done) {
    for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(10ms);
    return done();
  }
  std::uintmax_t wal_size() {
    std::error_code error;
    auto size = std::filesystem::file_size(temp_.path() / "zelmo.db-wal", error);
    return error ? 0 : size;
  }
  void write_library_row() {
    auto connection = states_.try_get<dvr::DvrState>()->library->database.get_connection();
    ASSERT_TRUE(connection);
    ASSERT_TRUE((*connection)->exec("INSERT INTO dvr_settings (key, value) VALUES ('k', 'v')"));
  }

  testing::TempFolder temp_;
  commands::Runtime runtime_{2, 1};
  commands::StateRegistry states_;
  commands::EventHub events_;
  commands::AppHandle app_{states_, events_, runtime_};
  std::shared_ptr<FakeRecordings> recordings_ = std::make_shared<FakeRecordings>();
  testing::FakeWindow window_;
  std::atomic<int> left_{0};
  ExitGuard guard_{app_, &window_, [this] { ++left_; }};
};

TEST_F(ExitGuardTest, WithoutARecordingTheLogIsFoldedBackAndTheApplicationLeaves) {
  start_dvr();
  auto dialogs = answering(nlohmann::json::array());
  write_library_row();
  ASSERT_GT(wal_size(), 0u);
  guard_.request_exit();
  EXPECT_EQ(left_, 1);
  EXPECT_EQ(wal_size(), 0u) << "the checkpoint truncates the log";
  EXPECT_EQ(dialogs->shown, 0);
}

TEST_F(ExitGuardTest, BeforeTheDvrStartTheApplicationLeavesWithoutAsking) {
  with_recording();
  auto dialogs = answering(nlohmann::json::array());
  guard_.request_exit();
  EXPECT_EQ(left_, 1);
  EXPECT_EQ(dialogs->shown, 0);
}

TEST_F(ExitGuardTest, KeepRecordingKeepsTheApplication) {
  start_dvr();
  with_recording();
  auto dialogs = answering({"Keep recording & stay open"});
  guard_.request_exit();
  ASSERT_TRUE(eventually([&] { return dialogs->shown == 1; }));
  EXPECT_EQ(dialogs->last.title, "Recording in progress");
  EXPECT_EQ(dialogs->last.message,
            "A recording is currently in progress. Keep it running by staying open, or stop the recording and quit.");
  EXPECT_EQ(dialogs->last.kind, webview::plugins::MessageKind::Warning);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(left_, 0);
  EXPECT_EQ(recordings_->stops, 0);
  EXPECT_TRUE(recordings_->running);
}

TEST_F(ExitGuardTest, StopAndQuitStopsTheRecordingSavesTheWindowAndLeaves) {
  start_dvr();
  with_recording();
  auto dialogs = answering({"Stop recording & quit"});
  guard_.request_exit();
  ASSERT_TRUE(eventually([&] { return left_ == 1; }));
  EXPECT_EQ(recordings_->stops, 1);
  EXPECT_EQ(dialogs->shown, 1) << "the second exit request finds no recording";
}

TEST_F(ExitGuardTest, OnlyTheStopAnswerLeaves) {
  start_dvr();
  with_recording();
  guard_.dialog_answered("Stop recording & quit");
  ASSERT_TRUE(eventually([&] { return left_ == 1; }));
  guard_.dialog_answered("");
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(left_, 1) << "an error or any other answer keeps the application";
}

}  // namespace
}  // namespace zelmo::app
