// The download records: the request in both forms with the dispatcher's
// refusals, the event's key order, and the control channel's watch rules.

#include <gtest/gtest.h>

#include "base/json_read.hpp"
#include "downloads/download_records.hpp"

namespace zelmo::downloads {
namespace {

TEST(DownloadRecordsTest, RequestReadsBothFormsWithExactRefusals) {
  // Sets only the four required fields. The rest keep their defaults, which is also what nulls and
  // left-out keys must produce.
  DownloadRequest required{.id = "d1", .title = "Film", .url = "http://h/a.mp4", .save_path = "/v/Film.mp4"};
  DownloadRequest full = required;
  full.user_agent = "UA";
  full.duration_secs = 3600;
  full.resume = true;
  full.extract_subtitles = false;
  // Either read or refusal is set: a case with a request must parse to it, and one without must
  // fail with exactly this text.
  struct Case {
    const char* name;
    const char* json;
    std::optional<DownloadRequest> read;
    const char* refusal;
  };
  // An object may leave out optional keys and carry unknown ones, but an array goes by position
  // and must have eight elements, with null for an optional one not given. So four are refused
  // although they hold every required value. A repeated key is an error rather than the last one
  // winning, and numbers are not rounded or wrapped to fit the unsigned duration.
  const Case cases[] = {
      {"object with every key and one unknown",
       R"({"id":"d1","title":"Film","url":"http://h/a.mp4","save_path":"/v/Film.mp4","user_agent":"UA",
          "duration_secs":3600,"resume":true,"extract_subtitles":false,"other":1})",
       full, nullptr},
      {"object with the required keys and nulls",
       R"({"id":"d1","title":"Film","url":"http://h/a.mp4","save_path":"/v/Film.mp4","resume":null})", required,
       nullptr},
      {"array of eight", R"(["d1","Film","http://h/a.mp4","/v/Film.mp4","UA",3600,true,false])", full, nullptr},
      {"array of eight with nulls", R"(["d1","Film","http://h/a.mp4","/v/Film.mp4",null,null,null,null])",
       required, nullptr},
      {"array of four", R"(["d1","Film","http://h/a.mp4","/v/Film.mp4"])", std::nullopt,
       "invalid length 4, expected struct DownloadRequest with 8 elements"},
      {"array of nine", R"(["d1","Film","http://h/a.mp4","/v/Film.mp4",null,null,null,null,1])", std::nullopt,
       "invalid length 9, expected fewer elements in array"},
      {"duration with a fraction",
       R"({"id":"d1","title":"Film","url":"http://h/a.mp4","save_path":"/v/Film.mp4","duration_secs":3600.5})",
       std::nullopt, "invalid type: floating point `3600.5`, expected u64"},
      {"negative duration",
       R"({"id":"d1","title":"Film","url":"http://h/a.mp4","save_path":"/v/Film.mp4","duration_secs":-1})",
       std::nullopt, "invalid value: integer `-1`, expected u64"},
      {"missing save path", R"({"id":"d1","title":"Film","url":"http://h/a.mp4"})", std::nullopt,
       "missing field `save_path`"},
      {"key given twice", R"({"id":"d1","title":"Film","url":"http://h/a.mp4","save_path":"/v","id":"d2"})",
       std::nullopt, "duplicate field `id`"},
      {"resume as text", R"({"id":"d1","title":"Film","url":"u","save_path":"/v","resume":"yes"})", std::nullopt,
       R"(invalid type: string "yes", expected a boolean)"},
  };
  for (const auto& c : cases) {
    auto read = base::read_json<DownloadRequest>(c.json);
    if (c.read) {
      // Stops the test before the dereference below, which would be undefined on a failed read.
      ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error();
      EXPECT_EQ(*read, *c.read) << c.name;
    } else {
      ASSERT_FALSE(read.has_value()) << c.name;
      EXPECT_EQ(read.error(), c.refusal) << c.name;
    }
  }
}

TEST(DownloadRecordsTest, ProgressKeepsItsKeyOrderAndNulls) {
  DownloadProgress progress{.id = "d1",
                            .title = "Film",
                            .status = "downloading",
                            .progress = 49.0,
                            .bytes_written = 1000,
                            .total_bytes = std::nullopt,
                            .speed_bytes = 20,
                            .file_path = "/v/Film.mkv.temp.ts"};
  // Compared as text, since comparing parsed objects need not show a change of key order. Empty
  // optionals are written as null, not left out, and a whole progress keeps its decimal, 49.0.
  EXPECT_EQ(progress.to_json().dump(),
            R"({"id":"d1","title":"Film","status":"downloading","progress":49.0,"bytes_written":1000,)"
            R"("total_bytes":null,"speed_bytes":20,"file_path":"/v/Film.mkv.temp.ts","error":null,"status_text":null,)"
            R"("resumable":false})");
  progress.total_bytes = 10000;
  progress.error = "boom";
  EXPECT_EQ(progress.to_json()["total_bytes"], 10000);
  EXPECT_EQ(progress.to_json()["error"], "boom");
}

TEST(DownloadControlTest, ASendBeforeLookingIsSeenAndTheLatestValueWins) {
  auto [sender, receiver] = make_download_control();
  EXPECT_FALSE(receiver.changed());
  EXPECT_EQ(receiver.current(), DownloadControl::Run);
  // The channel holds one value, not a queue: Cancel replaces the Pause that nobody read. Both
  // sends report success because the receiver still exists.
  EXPECT_TRUE(sender.send(DownloadControl::Pause));
  EXPECT_TRUE(sender.send(DownloadControl::Cancel));
  EXPECT_TRUE(receiver.changed());
  EXPECT_EQ(receiver.current(), DownloadControl::Cancel);
  // Once the value has been looked at, nothing is new until another send.
  EXPECT_FALSE(receiver.changed());
}

TEST(DownloadControlTest, WatchWakesOnSendsAndOnceOnCloseAndNeverAfterItIsDropped) {
  int wakes = 0;
  // Kept as a pair so that the sender can be moved out and dropped while the receiver lives on.
  auto pair = std::make_unique<DownloadControlPair>(make_download_control());
  pair->receiver.watch([&] { ++wakes; });
  pair->sender.send(DownloadControl::Pause);
  // The count is right straight after the send, so the callback has run by the time send returns.
  EXPECT_EQ(wakes, 1);
  {
    // The moved sender dies at the end of this block, which closes the channel and wakes the
    // watcher once more, from 1 to 2.
    DownloadControlSender replaced = std::move(pair->sender);
  }  // the registry replaced the entry
  EXPECT_EQ(wakes, 2);
  EXPECT_TRUE(pair->receiver.closed());
  // Closing does not reset the value: the last one sent can still be read.
  EXPECT_EQ(pair->receiver.current(), DownloadControl::Pause);

  auto [sender, receiver] = make_download_control();
  receiver.watch([&] { ++wakes; });
  // An empty callback removes the watch, so the Cancel below leaves the count at 2.
  receiver.watch({});
  sender.send(DownloadControl::Cancel);
  EXPECT_EQ(wakes, 2);
}

TEST(DownloadControlTest, OnlyACancelAsksTheCancelTokenToStop) {
  auto [sender, receiver] = make_download_control();
  // Taken before anything is sent, so the token must stay tied to the channel rather than reflect
  // the value at this moment.
  const std::stop_token cancelled = receiver.cancel_token();
  sender.send(DownloadControl::Pause);
  sender.send(DownloadControl::Run);
  EXPECT_FALSE(cancelled.stop_requested());
  sender.send(DownloadControl::Cancel);
  EXPECT_TRUE(cancelled.stop_requested());
  // A step started after the Cancel sees it too.
  EXPECT_TRUE(receiver.cancel_token().stop_requested());
}

TEST(DownloadControlTest, NothingIsSentOnceTheReceiverIsGone) {
  auto pair = make_download_control();
  // Moves the sender out first, so that the receiver can then be destroyed alone. The moved-from
  // receiver left in the pair must not count as alive.
  DownloadControlSender sender = std::move(pair.sender);
  EXPECT_TRUE(sender.receiver_alive());
  { DownloadControlReceiver gone = std::move(pair.receiver); }
  EXPECT_FALSE(sender.receiver_alive());
  // A false result is how the sending side learns that nobody is left to act on the command.
  EXPECT_FALSE(sender.send(DownloadControl::Pause));
}

}  // namespace
}  // namespace zelmo::downloads
