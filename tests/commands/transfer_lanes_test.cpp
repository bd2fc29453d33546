// Transfers through the dispatcher with the real commands: each kind waits
// for its own lane, so calls hanging on one server hold up no other kind,
// and a call whose arguments cannot go answers before any wait.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "downloads/download_commands.hpp"
#include "dvr/dvr_state.hpp"
#include "platform/secret_protection.hpp"
#include "store/library_database.hpp"
#include "store/library_schema.hpp"
#include "store/settings_store.hpp"
#include "support/command_harness.hpp"
#include "support/loopback_http_server.hpp"
#include "support/temp_folder.hpp"
#include "sync/sync_commands.hpp"
#include "torrent/torrent_commands.hpp"
#include "torrent/torrent_engine.hpp"

namespace zelmo::commands {
// This file's own namespace: the tests of a folder compile as one unit.
namespace transfer_lanes_test {

using namespace std::chrono_literals;
using testing::LoopbackHttpServer;

class TransferLanes : public ::testing::Test {
 protected:
  TransferLanes() {
    sync::register_sync_commands(harness.table);
    torrent::register_torrent_commands(harness.table);
    torrent::manage_torrent_states(harness.states);
    downloads::DownloadCommandOptions options;
    options.setup = [](const AppHandle& app) {
      downloads::DownloadTaskSetup task{downloads::DownloadSetup::of_app(app), downloads::PostProcessLimits{}};
      task.transfer.network.addresses.allow_local_network = true;
      return task;
    };
    options.folder = [this](const AppHandle&) -> std::expected<std::filesystem::path, std::string> {
      return folder.path() / "Downloads";
    };
    downloads::register_download_commands(harness.table, options);
    // The servers are on this machine, sources the user allows.
    auto stores = std::make_shared<store::StoreRegistry>(folder.path(), [key = folder.path() / ".settings.key"] {
      return platform::open_secret_protection(key, platform::KeyPlace::FileOnly);
    });
    stores->load(store::kSettingsStoreName)->second->set("settings", {{"allowLanSources", true}});
    harness.states.manage(stores);
    EXPECT_TRUE(dvr::start_dvr_database(harness.app, folder.path()).has_value());
    auto connection = harness.states.try_get<store::LibraryDatabase>()->database.get_connection();
    zelmo::testing::create_library_tables(**connection);
  }

  // Sends one call; its answer arrives in the future.
  std::future<CommandResult> send(const std::string& name, nlohmann::json args) {
    Invocation invocation;
    invocation.command = name;
    invocation.args = std::move(args);
    auto promise = std::make_shared<std::promise<CommandResult>>();
    auto future = promise->get_future();
    invocation.responder = Responder([promise](CommandResult r) { promise->set_value(std::move(r)); });
    EXPECT_TRUE(harness.dispatcher.dispatch(invocation)) << name;
    return future;
  }

  std::future<CommandResult> sync_m3u(const std::string& source_id, const std::string& url) {
    return send("sync_m3u_source", {{"sourceId", source_id}, {"url", url}});
  }

  zelmo::testing::TempFolder folder;
  zelmo::testing::CommandHarness harness;
};

// Ends the servers' answers when the test is over, so that what still
// waits on them finishes.
struct Stopping {
  std::atomic<bool> now{false};
};

TEST_F(TransferLanes, ABadInfoHashAnswersAtOnceWhileCallsWaitOnASilentServer) {
  LoopbackHttpServer silent([](const LoopbackHttpServer::Request&) {
    LoopbackHttpServer::Response response;
    response.silent = true;
    return response;
  });
  std::vector<std::future<CommandResult>> waiting;
  for (int i = 0; i < 36; ++i) waiting.push_back(sync_m3u("silent" + std::to_string(i), silent.url("/list.m3u")));

  for (const char* hash : {"not-a-hash", "0123456789abcdef0123456789abcdef0123456g", ""}) {
    SCOPED_TRACE(hash);
    auto prepared = send("torrent_engine_prepare", {{"infoHash", hash}});
    ASSERT_EQ(prepared.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(prepared.get(), std::unexpected(std::string(torrent::kInvalidInfoHash)));
  }
  // A sync without its source answers before its lane's wait too.
  auto unnamed = sync_m3u("", silent.url("/list.m3u"));
  ASSERT_EQ(unnamed.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(unnamed.get(), std::unexpected(std::string("No source id given")));
  // The silent server still holds every sync.
  for (auto& sync : waiting) EXPECT_EQ(sync.wait_for(0s), std::future_status::timeout);
}

TEST_F(TransferLanes, ASyncStartsWhileEightDownloadsTrickle) {
  auto stopping = std::make_shared<Stopping>();
  LoopbackHttpServer trickling([stopping](const LoopbackHttpServer::Request&) {
    LoopbackHttpServer::Response response;
    response.headers = {{"Content-Type", "video/mp4"}};
    // A thousand bytes every tenth of a second, until the test ends.
    response.producer = [stopping](std::string& piece) {
      std::this_thread::sleep_for(100ms);
      piece.assign(1000, 'v');
      return !stopping->now.load();
    };
    return response;
  });
  LoopbackHttpServer provider([](const LoopbackHttpServer::Request&) {
    LoopbackHttpServer::Response response;
    response.body = "#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://127.0.0.1/one.ts\n";
    return response;
  });

  std::vector<std::string> ids;
  for (int i = 0; i < 8; ++i) {
    ids.push_back("film" + std::to_string(i));
    nlohmann::json request = {{"id", ids.back()},
                              {"title", "Film"},
                              {"url", trickling.url("/film" + std::to_string(i) + ".mp4")},
                              {"save_path", ids.back() + ".mp4"}};
    auto placed = harness.call("download_media", {{"request", request}});
    ASSERT_TRUE(placed.has_value()) << ids.back();
  }
  // Every download has reached the server and is trickling.
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (trickling.requests().size() < 8 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(trickling.requests().size(), 8u);

  auto synced = sync_m3u("fast", provider.url("/list.m3u"));
  ASSERT_EQ(synced.wait_for(20s), std::future_status::ready) << "the sync waited for the downloads";
  auto answer = synced.get();
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ((*answer)["entries"], 1);
  EXPECT_FALSE(stopping->now.load());
  EXPECT_EQ(provider.requests().size(), 1u);

  for (const auto& id : ids) (void)harness.call("cancel_download", {{"id", id}});
  stopping->now = true;
}

}  // namespace transfer_lanes_test
}  // namespace zelmo::commands
