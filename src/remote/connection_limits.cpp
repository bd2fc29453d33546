/*
 * Counts open connections and wrong tokens per peer address, and matches a page's origin against
 * the Host header. A slot gives its place in the budget back from its destructor, so the counts
 * fall when its last holder lets go. The token gate expects wait_left before a token is judged,
 * then wrong or right with the outcome. Budget and gate each guard their own map with their own
 * mutex.
 */
#include "remote/connection_limits.hpp"

#include <algorithm>

#include <boost/asio/ip/address.hpp>

#include "base/ascii_text.hpp"

namespace zelmo::remote {

namespace {

// Addresses remembered at most; past it the oldest records go first.
constexpr std::size_t kMaxTokenRecords = 4096;

// The host part of "host[:port]" or "[v6]:port", as an address or "localhost".
bool literal_host(std::string_view authority) {
  std::string_view host = authority;
  if (host.starts_with('[')) {
    auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return false;
    host = host.substr(1, close - 1);
    boost::system::error_code ec;
    auto address = boost::asio::ip::make_address_v6(std::string(host), ec);
    return !ec && !address.is_unspecified();
  }
  host = host.substr(0, host.find(':'));
  if (base::equals_nocase(host, "localhost")) return true;
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address_v4(std::string(host), ec);
  return !ec && !address.is_unspecified();
}

}  // namespace

std::shared_ptr<ConnectionBudget::Slot> ConnectionBudget::take(const std::string& address) {
  {
    std::lock_guard lock(mutex_);
    auto& mine = by_address_[address];
    if (open_ >= total_ || mine >= per_address_) {
      // The lookup above made a zero entry if the address was new; taking it out again keeps
      // refused addresses from filling the map.
      if (mine == 0) by_address_.erase(address);
      return nullptr;
    }
    ++mine;
    ++open_;
  }
  // shared_from_this needs the budget itself to be owned by a shared_ptr; the slot then keeps it
  // alive until release has run.
  return std::make_shared<Slot>(shared_from_this(), address);
}

std::size_t ConnectionBudget::open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void ConnectionBudget::release(const std::string& address) {
  std::lock_guard lock(mutex_);
  --open_;
  auto it = by_address_.find(address);
  if (it != by_address_.end() && --it->second == 0) by_address_.erase(it);
}

std::chrono::milliseconds WrongTokenGate::wait_left(const std::string& address) {
  auto now = clock_();
  std::lock_guard lock(mutex_);
  auto it = records_.find(address);
  if (it == records_.end() || it->second.until <= now) return std::chrono::milliseconds(0);
  // Rounded up: a wait of less than a millisecond is still a wait.
  return std::chrono::ceil<std::chrono::milliseconds>(it->second.until - now);
}

void WrongTokenGate::wrong(const std::string& address) {
  auto now = clock_();
  std::lock_guard lock(mutex_);
  // Only an address not yet recorded can make the map grow, so a known one never sets off the
  // clearing.
  if (records_.size() >= kMaxTokenRecords && !records_.contains(address)) forget_old(now);
  auto& record = records_[address];
  record.last = now;
  ++record.wrong;
  int over = record.wrong - rule_.free_tries;
  if (over <= 0) return;
  auto wait = rule_.first_wait;
  // With the default rule the fourth wrong token waits 1 s, the fifth 2 s, the ninth 32 s; the
  // tenth reaches 64 s and is cut to 60 s. Stopping at the longest wait also keeps the doubling
  // from overflowing.
  for (int i = 1; i < over && wait < rule_.longest; ++i) wait *= 2;
  record.until = now + std::min(wait, rule_.longest);
}

void WrongTokenGate::right(const std::string& address) {
  std::lock_guard lock(mutex_);
  records_.erase(address);
}

// Under the lock: the records whose wait is over and whose last wrong token
// is older than the longest wait, else the oldest half.
void WrongTokenGate::forget_old(std::chrono::steady_clock::time_point now) {
  std::erase_if(records_, [&](const auto& entry) {
    return entry.second.until <= now && now - entry.second.last > rule_.longest;
  });
  if (records_.size() < kMaxTokenRecords) return;
  std::vector<std::chrono::steady_clock::time_point> seen;
  seen.reserve(records_.size());
  for (const auto& [address, record] : records_) seen.push_back(record.last);
  // The median is enough, without a full sort: of 4096 records with distinct times, the 2048 older
  // than it go.
  auto middle = seen.begin() + static_cast<std::ptrdiff_t>(seen.size() / 2);
  std::nth_element(seen.begin(), middle, seen.end());
  auto cut = *middle;
  std::erase_if(records_, [&](const auto& entry) { return entry.second.last < cut; });
}

bool origin_allowed(std::string_view origin, bool origin_present, std::string_view host) {
  if (!origin_present) return true;
  constexpr std::string_view kScheme = "http://";
  if (origin.size() <= kScheme.size() || !base::starts_with_nocase(origin, kScheme))
    return false;
  std::string_view authority = origin.substr(kScheme.size());
  return !host.empty() && base::equals_nocase(authority, host) && literal_host(host);
}

}  // namespace zelmo::remote
