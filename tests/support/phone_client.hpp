#pragma once
// A phone of the remote, as far as the desktop can tell: a WebSocket client
// on 127.0.0.1 with its own I/O context, every wait bounded. And a recorder
// of the events the desktop emits to the interface.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "commands/events.hpp"

namespace zelmo::testing {

class PhoneClient {
 public:
  // Connects and completes the upgrade of `target` ("/api/remote?token=...").
  // Without `answer_pings` the phone reads nothing until asked to, so it
  // answers no ping in between (a phone gone from the network).
  PhoneClient(std::uint16_t port, const std::string& target, int receive_buffer = 0) : ws_(io_) {
    auto& socket = boost::beast::get_lowest_layer(ws_);
    socket.open(boost::asio::ip::tcp::v4());
    if (receive_buffer > 0) socket.set_option(boost::asio::socket_base::receive_buffer_size(receive_buffer));
    boost::beast::error_code ec;
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
    if (!ec) ws_.handshake("127.0.0.1:" + std::to_string(port), target, ec);
    connected_ = !ec;
    ws_.read_message_max(0);
  }

  bool connected() const { return connected_; }

  struct Message {
    bool text = false;
    std::string data;
  };
  // The next message; none when the connection ended (see close_reason) or
  // nothing came in time.
  std::optional<Message> read(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    boost::beast::flat_buffer buffer;
    boost::beast::error_code result;
    bool done = false;
    ws_.async_read(buffer, [&](boost::beast::error_code ec, std::size_t) {
      result = ec;
      done = true;
    });
    io_.restart();
    io_.run_for(timeout);
    if (!done) {
      timed_out_ = true;
      boost::beast::get_lowest_layer(ws_).cancel();
      io_.restart();
      io_.run();
      return std::nullopt;
    }
    if (result) {
      ended_ = true;
      return std::nullopt;
    }
    return Message{ws_.got_text(), boost::beast::buffers_to_string(buffer.data())};
  }

  // Reads until the connection ends; true when it ended in time.
  bool wait_closed(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!ended_ && std::chrono::steady_clock::now() < until) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      read(left);
      if (timed_out_) return false;
    }
    return ended_;
  }

  // The Close frame the desktop sent, once the connection ended.
  boost::beast::websocket::close_reason close_reason() const { return ws_.reason(); }

  bool send_text(const std::string& text) { return send(text, true); }
  bool send_binary(const std::string& bytes) { return send(bytes, false); }

 private:
  bool send(const std::string& data, bool text) {
    ws_.text(text);
    boost::beast::error_code ec;
    ws_.write(boost::asio::buffer(data), ec);
    return !ec;
  }

  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
  bool connected_ = false;
  bool ended_ = false;
  bool timed_out_ = false;
};

// Every event the desktop emits to the main web view, in order.
class EventRecorder : public commands::EventSink {
 public:
  struct Event {
    std::string name;
    nlohmann::json payload;
  };

  void deliver(const std::string& event, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({event, payload});
    changed_.notify_all();
  }

  std::vector<Event> of(std::string_view name) const {
    std::lock_guard lock(mutex_);
    std::vector<Event> out;
    for (const auto& e : events_)
      if (e.name == name) out.push_back(e);
    return out;
  }

  // Waits until `ready` holds for the events so far.
  bool wait_until(const std::function<bool(const std::vector<Event>&)>& ready,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ready(events_); });
  }

  std::size_t count(std::string_view name) const { return of(name).size(); }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

}  // namespace zelmo::testing
