#pragma once
// The guide's write overlapped with its parse: the parse runs on a thread of
// its own and hands its batches over a channel of a few batches to the
// calling thread, which holds them in memory until the guide may go into one
// transaction (`OverlapSteps::may_begin`: large enough, and the rest of the
// feed expected soon) and then writes the held batches and the rest as they
// come. One source's guide, the guides of several sources filled from one
// feed and the library side of the whole-feed cache all write this way; the
// batch type is theirs.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/bounded_channel.hpp"
#include "base/log.hpp"
#include "store/dvr_database.hpp"

namespace zelmo::epg {

// Batches of a parse on a thread of its own; a capacity of a few keeps the
// parse going while one is written without holding much of the feed.
inline constexpr std::size_t kOverlapChannelCapacity = 4;

template <class Batch>
struct OverlapSteps {
  std::string label;
  // Rows counted against the budget (a programme held for several sources
  // counts once).
  std::uint64_t row_budget = 0;
  std::function<std::uint64_t(const Batch&)> rows;
  // Whether the transaction may begin now that `held_rows` are held.
  std::function<bool(std::uint64_t held_rows)> may_begin;
  // One try at the transaction: false while the database is busy.
  std::function<store::DbResult<bool>()> try_begin;
  std::function<bool()> begun;
  // One batch into the begun transaction; a failure has rolled it back.
  std::function<store::DbResult<void>(const Batch&)> write;
};

template <class Batch>
struct OverlapHeld {
  // What came before the transaction began (all of it when it never did).
  std::vector<Batch> batches;
  bool over_budget = false;
  // An exception that ended the parse.
  std::optional<std::string> parse_fault;
};

// Runs `parse(sink)` to its end on a thread of its own while writing what it
// hands to `sink`; the answer is a write that failed (the parse is then
// stopped and nothing is kept). A sink that answers false ends the parse
// (the budget spent, or the writing stopped).
template <class Batch, class Parse>
std::expected<void, std::string> run_overlapped(const Parse& parse, const OverlapSteps<Batch>& steps,
                                                OverlapHeld<Batch>& held) {
  BoundedChannel<Batch> channel(kOverlapChannelCapacity);
  std::uint64_t handed = 0;
  auto within_budget = [&](const Batch& batch) {
    handed += steps.rows(batch);
    if (handed <= steps.row_budget) return true;
    held.over_budget = true;
    return false;
  };
  std::function<bool(Batch)> sink = [&](Batch batch) { return within_budget(batch) && channel.send(std::move(batch)); };
  auto parse_on_thread = [&] {
    try {
      parse(sink);
    } catch (const std::exception& e) {
      held.parse_fault = e.what();
    }
    channel.close_sender();
  };
  std::thread parser;
  try {
    parser = std::thread(parse_on_thread);
  } catch (const std::system_error& e) {
    base::log_warn(std::string("[EPG] No thread for the parse, parsing before writing: ") + e.what());
    sink = [&](Batch batch) {
      if (!within_budget(batch)) return false;
      held.batches.push_back(std::move(batch));
      return true;
    };
    parse_on_thread();
  }

  // Whatever ends the writing (an exception too), the parse is stopped (a
  // send still waiting fails, what it queued is dropped) and joined.
  struct StopParse {
    BoundedChannel<Batch>& channel;
    std::thread& parser;
    void now() {
      channel.close_receiver();
      if (parser.joinable()) parser.join();
    }
    ~StopParse() { now(); }
  } stop{channel, parser};
  std::optional<std::string> write_error;
  std::uint64_t held_rows = 0;
  auto write = [&](const Batch& batch) {
    auto written = steps.write(batch);
    if (!written) write_error = written.error().text();
    return written.has_value();
  };
  while (std::optional<Batch> batch = channel.receive()) {
    if (steps.begun()) {
      if (!write(*batch)) break;
      continue;
    }
    held_rows += steps.rows(*batch);
    held.batches.push_back(std::move(*batch));
    if (!steps.may_begin(held_rows)) continue;
    // A busy database is tried again with the next batch; the parse goes on meanwhile.
    auto begun = steps.try_begin();
    if (!begun) {
      write_error = begun.error().text();
      break;
    }
    if (!*begun) continue;
    base::log_info("[EPG] Writing the guide of " + steps.label + " while its feed is parsed");
    for (Batch& spooled : held.batches) {
      if (!write(spooled)) break;
      spooled = Batch{};
    }
    held.batches.clear();
    if (write_error) break;
  }
  stop.now();
  if (write_error) {
    base::log_warn("[EPG] Writing the guide of " + steps.label + " failed: " + *write_error);
    return std::unexpected(*write_error);
  }
  return {};
}

}  // namespace zelmo::epg
