// The page channels' queue and liveness, without a page: pulls are made by
// hand as the transports make them.

#include "commands/page_channels.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace zelmo::commands {
namespace page_channels_test {

using namespace std::chrono_literals;
using Outcome = PageChannels::Outcome;

struct Recorded {
  int calls = 0;
  PageChannels::Pulled last{Outcome::closed, {}};
};

PageChannels::Answer into(Recorded& r) {
  return [&r](PageChannels::Pulled p) {
    ++r.calls;
    r.last = std::move(p);
  };
}

PageChannels::Message bytes(std::uint8_t b, std::size_t n = 3) { return PageChannels::Message(n, b); }

TEST(PageChannels, MessagesArriveInOrderWhetherThePullCameFirstOrNot) {
  auto hub = std::make_shared<PageChannels>();
  // The page pulls before the command has opened the desktop side.
  Recorded early;
  auto ticket = hub->pull("ch_1", into(early));
  EXPECT_NE(ticket, 0u);
  EXPECT_EQ(early.calls, 0);
  auto channel = hub->open(nlohmann::json{{"__channel", "ch_1"}});
  ASSERT_TRUE(channel);
  ASSERT_TRUE(channel->send(bytes(1)));
  EXPECT_EQ(early.calls, 1);
  EXPECT_EQ(early.last.outcome, Outcome::message);
  EXPECT_EQ(early.last.bytes, bytes(1));
  // Queued while nobody waits, taken one per pull.
  for (std::uint8_t b = 2; b <= 4; ++b) ASSERT_TRUE(channel->send(bytes(b, b)));
  for (std::uint8_t b = 2; b <= 4; ++b) {
    Recorded next;
    hub->pull("ch_1", into(next));
    ASSERT_EQ(next.calls, 1);
    EXPECT_EQ(next.last.bytes, bytes(b, b));
  }
  // Nothing waiting: the pull waits until its time is up, then hears "empty".
  Recorded idle;
  ticket = hub->pull("ch_1", into(idle));
  hub->expire("ch_1", ticket + 1);
  EXPECT_EQ(idle.calls, 0);
  hub->expire("ch_1", ticket);
  EXPECT_EQ(idle.calls, 1);
  EXPECT_EQ(idle.last.outcome, Outcome::empty);
  hub->expire("ch_1", ticket);
  EXPECT_EQ(idle.calls, 1);
}

TEST(PageChannels, ArgumentsThatAreNoChannelOpenNothing) {
  auto hub = std::make_shared<PageChannels>();
  for (const auto& argument : {nlohmann::json(nullptr), nlohmann::json("ch"), nlohmann::json{{"__channel", 5}},
                               nlohmann::json{{"id", "ch"}}, nlohmann::json{{"__channel", ""}},
                               nlohmann::json{{"__channel", "../x"}}, nlohmann::json{{"__channel", std::string(65, 'a')}}})
    EXPECT_FALSE(hub->open(argument)) << argument.dump();
  for (const char* path : {"/__channel/next", "/__channel//next", "/__channel/a/b/next", "/__channel/a/nexts", "/x/a/next"})
    EXPECT_EQ(PageChannels::pull_path_id(path), std::nullopt) << path;
  EXPECT_EQ(PageChannels::pull_path_id("/__channel/a-1_B/next?t=1"), std::optional<std::string>("a-1_B"));
  Recorded bad;
  EXPECT_EQ(hub->pull("a/b", into(bad)), 0u);
  EXPECT_EQ(bad.last.outcome, Outcome::closed);
}

TEST(PageChannels, APageThatStopsPullingIsGone) {
  auto hub = std::make_shared<PageChannels>(150ms);
  auto channel = hub->open_id("reloaded");
  Recorded first;
  hub->pull("reloaded", into(first));
  ASSERT_TRUE(channel->send(bytes(1)));
  // A message may wait for the next pull, within the time.
  EXPECT_TRUE(channel->send(bytes(2)));
  EXPECT_TRUE(channel->alive());
  std::this_thread::sleep_for(250ms);
  EXPECT_FALSE(channel->alive());
  EXPECT_FALSE(channel->send(bytes(3)));
  // And it stays gone, even when something asks under the old id again.
  Recorded late;
  hub->pull("reloaded", into(late));
  EXPECT_FALSE(channel->send(bytes(4)));
}

TEST(PageChannels, APageThatPullsButNeverDrainsIsGone) {
  auto hub = std::make_shared<PageChannels>(std::chrono::seconds(5), 4);
  auto channel = hub->open_id("slow");
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(channel->send(bytes(1)));
  EXPECT_FALSE(channel->send(bytes(1)));
}

TEST(PageChannels, TheDesktopLettingGoEndsAWaitingPull) {
  auto hub = std::make_shared<PageChannels>();
  auto channel = hub->open_id("done");
  Recorded waiting;
  hub->pull("done", into(waiting));
  channel.reset();
  EXPECT_EQ(waiting.calls, 1);
  EXPECT_EQ(waiting.last.outcome, Outcome::closed);
}

TEST(PageChannels, ASecondPullOnOneChannelAnswersTheFirstEmpty) {
  auto hub = std::make_shared<PageChannels>();
  auto channel = hub->open_id("twice");
  Recorded older;
  Recorded newer;
  hub->pull("twice", into(older));
  hub->pull("twice", into(newer));
  EXPECT_EQ(older.last.outcome, Outcome::empty);
  ASSERT_TRUE(channel->send(bytes(7)));
  EXPECT_EQ(newer.last.bytes, bytes(7));
}

}  // namespace page_channels_test
}  // namespace zelmo::commands
