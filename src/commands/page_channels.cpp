#include "commands/page_channels.hpp"

#include <atomic>
#include <optional>
#include <utility>

namespace zelmo::commands {

class PageChannels::Sender : public ByteChannel {
 public:
  Sender(std::shared_ptr<PageChannels> hub, std::string id) : hub_(std::move(hub)), id_(std::move(id)) {}
  // The desktop let go: the page's next pull hears that the channel closed.
  ~Sender() override { hub_->close(id_); }
  bool send(std::vector<std::uint8_t> bytes) override {
    // Once gone, always gone: a later pull under the same id is another page's.
    if (gone_) return false;
    gone_ = !hub_->send(id_, std::move(bytes));
    return !gone_;
  }
  bool alive() override {
    if (gone_) return false;
    gone_ = !hub_->alive(id_);
    return !gone_;
  }

 private:
  std::shared_ptr<PageChannels> hub_;
  std::string id_;
  std::atomic<bool> gone_{false};
};

PageChannels::PageChannels(std::chrono::milliseconds idle_limit, std::size_t max_queued)
    : idle_limit_(idle_limit), max_queued_(max_queued) {}

bool PageChannels::valid_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> PageChannels::pull_path_id(std::string_view path) {
  constexpr std::string_view kPrefix = "/__channel/";
  constexpr std::string_view kSuffix = "/next";
  path = path.substr(0, path.find_first_of("?#"));
  if (!path.starts_with(kPrefix) || !path.ends_with(kSuffix) || path.size() < kPrefix.size() + kSuffix.size())
    return std::nullopt;
  std::string_view id = path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
  if (!valid_id(id)) return std::nullopt;
  return std::string(id);
}

std::shared_ptr<ByteChannel> PageChannels::open(const nlohmann::json& argument) {
  if (!argument.is_object()) return nullptr;
  auto id = argument.find("__channel");
  if (id == argument.end() || !id->is_string()) return nullptr;
  return open_id(id->get_ref<const std::string&>());
}

std::shared_ptr<ByteChannel> PageChannels::open_id(std::string_view id) {
  if (!valid_id(id)) return nullptr;
  {
    std::lock_guard lock(mutex_);
    auto now = std::chrono::steady_clock::now();
    sweep(now);
    auto [entry, added] = entries_.try_emplace(std::string(id));
    // The page may not have pulled yet: it gets the full time from here.
    if (added) entry->second.last_pull = now;
  }
  return std::make_shared<Sender>(shared_from_this(), std::string(id));
}

std::uint64_t PageChannels::pull(std::string_view id, Answer answer) {
  std::optional<Pulled> at_once;
  Answer displaced;
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(mutex_);
    auto now = std::chrono::steady_clock::now();
    sweep(now);
    at_once = Pulled{Outcome::closed, {}};
    if (valid_id(id)) {
      // A page pulls as soon as it made the channel, often before the command
      // that opens the desktop side has run.
      auto& entry = entries_.try_emplace(std::string(id)).first->second;
      entry.last_pull = now;
      if (!entry.closed && entry.head < entry.queue.size()) {
        at_once = Pulled{Outcome::message, std::move(entry.queue[entry.head++])};
        if (entry.head == entry.queue.size()) {
          entry.queue.clear();
          entry.head = 0;
        }
      } else if (!entry.closed) {
        // One pull waits per channel; an older one (a page that reloaded
        // mid-wait and reused the id) is answered empty.
        at_once.reset();
        displaced = std::move(entry.waiter);
        entry.waiter = std::move(answer);
        ticket = entry.waiter_ticket = next_ticket_++;
      }
    }
  }
  if (at_once) answer(std::move(*at_once));
  if (displaced) displaced({Outcome::empty, {}});
  return ticket;
}

void PageChannels::expire(std::string_view id, std::uint64_t ticket) {
  Answer waiter;
  {
    std::lock_guard lock(mutex_);
    auto entry = entries_.find(id);
    if (entry == entries_.end() || !entry->second.waiter || entry->second.waiter_ticket != ticket) return;
    waiter = std::move(entry->second.waiter);
    entry->second.waiter = nullptr;
    // The page asks again at once; its wait counts as pulling.
    entry->second.last_pull = std::chrono::steady_clock::now();
  }
  waiter({Outcome::empty, {}});
}

bool PageChannels::send(const std::string& id, Message bytes) {
  Answer waiter;
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(id);
    if (found == entries_.end()) return false;
    auto& entry = found->second;
    if (entry.closed) return false;
    if (entry.waiter) {
      waiter = std::move(entry.waiter);
      entry.waiter = nullptr;
    } else if (std::chrono::steady_clock::now() - entry.last_pull > idle_limit_ ||
               entry.queue.size() - entry.head >= max_queued_) {
      // Gone, or alive but no longer reading: either way nothing sent now
      // would be seen. The queue is dropped with it.
      entry.closed = true;
      entry.queue.clear();
      entry.head = 0;
      return false;
    } else {
      entry.queue.push_back(std::move(bytes));
      return true;
    }
  }
  waiter({Outcome::message, std::move(bytes)});
  return true;
}

bool PageChannels::alive(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(id);
  if (found == entries_.end() || found->second.closed) return false;
  auto& entry = found->second;
  if (entry.waiter || std::chrono::steady_clock::now() - entry.last_pull <= idle_limit_) return true;
  entry.closed = true;
  entry.queue.clear();
  entry.head = 0;
  return false;
}

void PageChannels::close(const std::string& id) {
  Answer waiter;
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(id);
    if (found == entries_.end()) return;
    waiter = std::move(found->second.waiter);
    found->second.waiter = nullptr;
    found->second.closed = true;
    found->second.queue.clear();
    found->second.head = 0;
  }
  if (waiter) waiter({Outcome::closed, {}});
}

void PageChannels::sweep(std::chrono::steady_clock::time_point now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    const bool idle = !it->second.waiter && now - it->second.last_pull > idle_limit_ * 2;
    it = idle ? entries_.erase(it) : std::next(it);
  }
}

}  // namespace zelmo::commands
