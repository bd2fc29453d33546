#pragma once
// Bulk writes that span calls: the page opens one (`begin`), sends its rows
// in numbered chunks and commits, so that the desktop writes chunk k inside
// the open transaction while chunk k+1 is still crossing the bridge. The
// chunk calls run as tasks of the pool and may reach their bodies in any
// order; each waits until the chunks before it are written. The write is
// rolled back, leaving the stored rows as they were, when a chunk fails or
// comes out of order, when the page aborts it, and when the page that opened
// it goes away (its bridge connection or window closes).
//
// `Writer` holds the transaction: `write(rows)`, `commit()` answering the
// counts, `roll_back()`, and the `Record` type of its rows.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/json_read.hpp"
#include "base/try.hpp"
#include "commands/events.hpp"
#include "store/dvr_database.hpp"
#include "store/record_reader.hpp"

namespace zelmo::store {

// The rows of one chunk, or why they could not be read: a chunk that fails
// ends its write, so the reason has to reach the command's body rather than
// refuse the call before it.
template <class R>
struct ChunkRows {
  std::expected<std::vector<R>, std::string> rows;
};

template <class Writer>
class ChunkedWrites : public std::enable_shared_from_this<ChunkedWrites<Writer>> {
 public:
  using Record = typename Writer::Record;
  // How far a chunk may run ahead of the one being written, and how long it
  // waits for the chunks before it: a predecessor whose call never reached
  // its body (its frame was refused) ends the write after that wait.
  static constexpr std::uint64_t kMaxAhead = 4;
  static constexpr std::chrono::seconds kPredecessorWait{60};

  // Takes over an opened writer for the page behind `sink` of `events`;
  // answers the write's id.
  std::expected<std::uint64_t, std::string> open(std::unique_ptr<Writer> writer, commands::EventHub& events,
                                                 commands::EventHub::SinkId sink) {
    auto write = std::make_shared<Write>();
    write->writer = std::move(writer);
    write->events = &events;
    write->sink = sink;
    std::uint64_t id = 0;
    {
      std::lock_guard lock(mutex_);
      id = next_id_++;
      writes_.emplace(id, write);
    }
    auto watch = events.on_detach(sink, [weak = this->weak_from_this(), id] {
      if (auto self = weak.lock()) self->end(id, "the page went away");
    });
    if (!watch) {
      end(id, watch.error());
      return std::unexpected(std::move(watch.error()));
    }
    std::lock_guard lock(write->mutex);
    write->watch = *watch;
    return id;
  }

  // Writes chunk `index` once those before it are written.
  std::expected<void, std::string> chunk(std::uint64_t id, std::uint64_t index, ChunkRows<Record> rows) {
    auto write = find(id);
    if (!write) return std::unexpected(not_open(id));
    std::unique_lock lock(write->mutex);
    const bool waited = index <= write->next + kMaxAhead &&
                        write->turn.wait_for(lock, kPredecessorWait, [&] {
                          return !write->ended.empty() || (!write->writing && write->next >= index);
                        });
    std::string reason;
    if (!write->ended.empty()) return std::unexpected(write->ended);
    if (!waited && index <= write->next + kMaxAhead) {
      reason = "chunk " + std::to_string(write->next) + " never came";
    } else if (index != write->next) {
      reason = "chunk " + std::to_string(index) + " came out of order (expected " + std::to_string(write->next) + ")";
    } else if (!rows.rows) {
      reason = "chunk " + std::to_string(index) + " was refused: " + rows.rows.error();
    }
    if (!reason.empty()) {
      lock.unlock();
      end(id, reason);
      return std::unexpected("the write was rolled back: " + reason);
    }
    // The write runs unlocked, so that the page going away is heard at once;
    // the rollback then waits for this chunk.
    write->writing = true;
    lock.unlock();
    auto written = write->writer->write(*rows.rows);
    lock.lock();
    write->writing = false;
    ++write->next;
    write->turn.notify_all();
    if (!written) reason = "chunk " + std::to_string(index) + " failed: " + written.error().message;
    if (reason.empty() && !write->ended.empty()) reason = write->ended;
    if (!reason.empty()) {
      lock.unlock();
      end(id, reason);
      return std::unexpected(written ? reason : "the write was rolled back: " + reason);
    }
    return {};
  }

  // Commits once `chunks` chunks are written.
  std::expected<BulkWriteResult, std::string> commit(std::uint64_t id, std::uint64_t chunks) {
    auto write = find(id);
    if (!write) return std::unexpected(not_open(id));
    std::unique_lock lock(write->mutex);
    const bool idle = write->turn.wait_for(lock, kPredecessorWait,
                                           [&] { return !write->ended.empty() || !write->writing; });
    if (!write->ended.empty()) return std::unexpected(write->ended);
    if (!idle || write->next != chunks) {
      const std::string reason = std::to_string(write->next) + " chunks were written of " + std::to_string(chunks);
      lock.unlock();
      end(id, reason);
      return std::unexpected("the write was rolled back: " + reason);
    }
    // Unlocked as a chunk's write is: the page going away now changes
    // nothing, since every row it sent is there.
    write->writing = true;
    write->ended = "the write was committed";
    lock.unlock();
    auto committed = write->writer->commit();
    forget(id, *write);
    return ZELMO_TRY(std::move(committed));
  }

  // Rolls the write back; `reason` is what its later chunks answer.
  void end(std::uint64_t id, const std::string& reason) {
    auto write = find(id);
    if (!write) return;
    std::unique_lock lock(write->mutex);
    if (write->ended.empty()) write->ended = "the write was rolled back: " + reason;
    write->turn.notify_all();
    // A chunk being written rolls back itself when it is done.
    if (write->writing) return;
    write->writer->roll_back();
    lock.unlock();
    forget(id, *write);
  }

 private:
  struct Write {
    std::mutex mutex;
    std::condition_variable turn;
    std::unique_ptr<Writer> writer;
    std::uint64_t next = 0;  // the chunk to write next
    bool writing = false;
    std::string ended;  // why the write ended; empty while it is open
    commands::EventHub* events = nullptr;
    commands::EventHub::SinkId sink = 0;
    commands::EventHub::ListenerId watch = 0;
  };

  std::shared_ptr<Write> find(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = writes_.find(id);
    return it == writes_.end() ? nullptr : it->second;
  }

  void forget(std::uint64_t id, Write& write) {
    {
      std::lock_guard lock(mutex_);
      writes_.erase(id);
    }
    if (write.watch != 0) write.events->forget_on_detach(write.sink, write.watch);
  }

  static std::string not_open(std::uint64_t id) {
    return "no bulk write " + std::to_string(id) + " is open (it was committed or rolled back)";
  }

  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::shared_ptr<Write>> writes_;
  std::uint64_t next_id_ = 1;
};

}  // namespace zelmo::store

namespace zelmo::base::json_read {

template <class R>
struct Reader<store::ChunkRows<R>> {
  static std::expected<store::ChunkRows<R>, std::string> read(JsonValue& value) {
    return store::ChunkRows<R>{Reader<std::vector<R>>::read(value)};
  }
};

}  // namespace zelmo::base::json_read
