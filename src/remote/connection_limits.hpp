#pragma once
// What keeps the phone remote's listener from being worn down by the network
// it is open to: a budget of open connections (in total and per address),
// the slowing of an address that keeps showing wrong pairing tokens, and the
// Origin a phone's browser must show for its WebSocket.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace zelmo::remote {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// Every open connection holds a slot until it closes, phones included: a
// client that opens connections and sends nothing holds at most its share.
class ConnectionBudget : public std::enable_shared_from_this<ConnectionBudget> {
 public:
  ConnectionBudget(std::size_t total, std::size_t per_address) : total_(total), per_address_(per_address) {}

  class Slot {
   public:
    Slot(std::shared_ptr<ConnectionBudget> budget, std::string address)
        : budget_(std::move(budget)), address_(std::move(address)) {}
    ~Slot() { budget_->release(address_); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

   private:
    std::shared_ptr<ConnectionBudget> budget_;
    std::string address_;
  };

  // A slot for one more connection from `address`; none when either cap is reached.
  std::shared_ptr<Slot> take(const std::string& address);
  std::size_t open() const;

 private:
  void release(const std::string& address);

  const std::size_t total_;
  const std::size_t per_address_;
  mutable std::mutex mutex_;
  std::size_t open_ = 0;
  std::map<std::string, std::size_t, std::less<>> by_address_;
};

struct WrongTokenRule {
  // Wrong tokens an address may show before it has to wait (a phone with an
  // old bookmark, a typo).
  int free_tries = 3;
  // The first wait; each wrong token after it doubles the wait, up to `longest`.
  std::chrono::milliseconds first_wait{1000};
  std::chrono::milliseconds longest{60000};
};

// Wrong pairing tokens per address. While an address waits, its tokens are
// not judged at all, right or wrong: guessing goes no faster than the waits.
class WrongTokenGate {
 public:
  explicit WrongTokenGate(WrongTokenRule rule, SteadyClock clock = std::chrono::steady_clock::now)
      : rule_(rule), clock_(std::move(clock)) {}

  // How long `address` must still wait before a token of its is judged; zero when it may try now.
  std::chrono::milliseconds wait_left(const std::string& address);
  void wrong(const std::string& address);
  // A right token forgets the address's wrong ones.
  void right(const std::string& address);

 private:
  struct Record {
    int wrong = 0;
    std::chrono::steady_clock::time_point until{};
    std::chrono::steady_clock::time_point last{};
  };
  void forget_old(std::chrono::steady_clock::time_point now);

  const WrongTokenRule rule_;
  const SteadyClock clock_;
  std::mutex mutex_;
  std::map<std::string, Record, std::less<>> records_;
};

// Whether a WebSocket upgrade may come from the page that asks for it. A
// browser always names the page's origin; it must be this server as the
// phone addressed it ("http://" + the Host header), by an IP address or
// "localhost", so that neither another site nor a name rebound to this
// computer's address opens a socket. A client that is no browser sends none
// and still has to show the token.
bool origin_allowed(std::string_view origin, bool origin_present, std::string_view host);

}  // namespace zelmo::remote
