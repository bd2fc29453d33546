// The command runner: one `CastCommand` carried out on the session's
// connection, between the session thread's read phases. Every command but
// Shutdown ends with exactly one reply; a failure is a fixed prefix and the
// connection error's diagnostic text.

#include "base/ascii_text.hpp"
#include "base/log.hpp"
#include "base/url_log_form.hpp"
#include "cast/cast_session.hpp"

namespace zelmo::cast {

namespace {

// The prefix and the diagnostic text are joined with nothing between them, so a prefix has to
// bring its own trailing ": ".
CastReply failure(std::string_view prefix, const CastError& error) {
  return std::unexpected(std::string(prefix) + error.text());
}

void reply(ReplySlot& slot, CastReply result) {
  // The waiting side may have given up; the command was carried out anyway.
  try {
    // A std::future_error stops here, so a reply that cannot be delivered does not unwind out of
    // the command run; other exceptions pass through.
    slot.set_value(std::move(result));
  } catch (const std::future_error&) {
  }
}

// Holds just a reference to the session for the length of one command, so what a command changes
// in `ids`, `connection` or `volume` is there for the next one.
class Runner {
 public:
  explicit Runner(SessionState& session) : s_(session) {}

  // Reads wait for each reply within the connection's own limit while a
  // command runs, and go back to the idle loop's read time-out after it.
  template <class Body>
  void framed(ReplySlot& slot, Body&& body) {
    s_.connection->set_read_timeout(std::nullopt);
    CastReply result = body();
    // `s_.connection` is looked up again because the body may have replaced it: after a reconnect
    // in load_media() the time-out has to land on the new connection. It is restored before the
    // reply goes out.
    s_.connection->set_read_timeout(s_.manager->timings().read_timeout);
    reply(slot, std::move(result));
  }

  void load(command::Load& load) {
    base::log_info("[Cast] Load media: url=\"" + base::url_log_form(load.url) + "\", title=\"" +
                   base::escape_control_characters(load.title) + "\", mime_type=\"" +
                   base::escape_control_characters(load.mime_type) + "\"");
    // Dropped before anything is sent, so that after a failed load the playback commands answer
    // "No media session" instead of addressing the earlier media. `session_id` stays, which lets
    // shutdown() still stop the app launched earlier.
    s_.ids.transport_id.reset();
    s_.ids.media_session_id.reset();
    framed(load.reply, [&] {
      CastReply result = load_media(load);
      // The record is current before the caller hears the answer.
      s_.manager->store_ids(s_.generation, s_.ids);
      return result;
    });
  }

  // Launches the app, opens a virtual connection to its transport id and sends LOAD there; each
  // step needs the result of the one before. `s_.ids` is filled in after LOAD has succeeded, so an
  // early return leaves the ids as load() cleared them.
  CastReply load_media(const command::Load& load) {
    auto app = s_.connection->launch_app(kDefaultMediaReceiver);
    if (!app) {
      const std::string text = app.error().text();
      // The error's text decides about a retry: one that is_connection_failure() does not
      // recognise is returned at once, without a reconnect.
      if (!is_connection_failure(text)) return std::unexpected("Failed to launch media receiver: " + text);
      base::log_warn("[Cast] Connection error on launch_app (" + text + "), reconnecting...");
      auto fresh = reconnect(s_.device_address, s_.port, s_.manager->timings());
      // `s_.connection` still holds the old connection at this point, so framed() has something to
      // restore the time-out on.
      if (!fresh) return std::unexpected(fresh.error());
      s_.connection = std::move(*fresh);
      // framed() lifted the time-out on the old connection; the new one needs the same before the
      // launch is repeated. There is one repeat, and its failure is final.
      s_.connection->set_read_timeout(std::nullopt);
      app = s_.connection->launch_app(kDefaultMediaReceiver);
      if (!app) return failure("Failed to launch media receiver after reconnect: ", app.error());
    }
    if (auto connected = s_.connection->connect_virtual(app->transport_id); !connected)
      return failure("Failed to connect to media receiver: ", connected.error());

    Media media;
    media.content_id = load.url;
    media.stream_type = std::string(stream_type_for(load.subtitle));
    media.content_type = load.mime_type;
    Metadata metadata;
    metadata.metadata_type = 0;
    metadata.title = load.title;
    metadata.subtitle = load.subtitle;
    metadata.images = std::vector<Image>{};
    media.metadata = std::move(metadata);
    auto loaded = s_.connection->load(app->transport_id, app->session_id, media);
    if (!loaded) return failure("Failed to load media: ", loaded.error());

    s_.ids.transport_id = app->transport_id;
    s_.ids.session_id = app->session_id;
    // An empty status list still counts as success, but `media_session_id` stays unset, and as
    // long as it does the playback commands answer "No media session". With several entries the
    // first one is taken.
    if (!loaded->status.empty()) {
      s_.ids.media_session_id = loaded->status.front().media_session_id;
      base::log_info("[Cast] Media loaded. Media Session ID: " + std::to_string(*s_.ids.media_session_id));
    } else {
      base::log_warn("[Cast] Media loaded, but response returned no media entries");
    }
    return {};
  }

  // Common path of play, pause, stop and seek. `request` receives references into `s_.ids`, so the
  // ids must not be cleared until it has returned.
  template <class Request>
  void media(ReplySlot& slot, std::string_view prefix, bool clears_ids, Request&& request) {
    framed(slot, [&]() -> CastReply {
      if (!s_.ids.transport_id || !s_.ids.media_session_id) return std::unexpected(std::string("No media session"));
      auto sent = request(*s_.ids.transport_id, *s_.ids.media_session_id);
      // A sent STOP ends the media whatever the receiver answered.
      if (clears_ids) {
        s_.ids = {};
        s_.manager->store_ids(s_.generation, s_.ids);
      }
      if (!sent) return failure(prefix, sent.error());
      return {};
    });
  }

  void set_volume(command::SetVolume& command) {
    framed(command.reply, [&]() -> CastReply {
      auto volume = s_.connection->set_volume(VolumeChange{std::in_place_index<0>, command.level});
      if (!volume) return failure("Failed to set volume: ", volume.error());
      // What the connection returned is recorded, not the level that was asked for.
      s_.volume.update(*volume);
      return {};
    });
  }

  void toggle_mute(command::ToggleMute& command) {
    framed(command.reply, [&]() -> CastReply {
      // Mute is the fallback: if the status query fails or brings no volume, `muted` stays true. A
      // volume without a `muted` member counts as unmuted, so it is muted too; a reported true
      // gives false.
      bool muted = true;
      if (auto status = s_.connection->get_receiver_status(); status && status->volume)
        muted = !status->volume->muted.value_or(false);
      auto volume = s_.connection->set_volume(VolumeChange{std::in_place_index<1>, muted});
      if (!volume) return failure("Failed to toggle mute: ", volume.error());
      s_.volume.update(*volume);
      return {};
    });
  }

  // Each step gives up as soon as the receiver stays quiet for the idle
  // loop's read time-out; every failure is ignored.
  void shutdown() {
    // CLOSE goes last, since the two stops before it still need the connection.
    if (s_.ids.transport_id && s_.ids.media_session_id)
      (void)s_.connection->stop(*s_.ids.transport_id, *s_.ids.media_session_id);
    if (s_.ids.session_id) (void)s_.connection->stop_app(*s_.ids.session_id);
    (void)s_.connection->send_message(kConnectionNamespace, kSenderId, kReceiverId, close_json());
  }

 private:
  SessionState& s_;
};

}  // namespace

// The case of ASCII letters does not matter: "Live concert" is lowered to "live concert" and gives
// "LIVE", while an empty subtitle gives "BUFFERED".
std::string_view stream_type_for(std::string_view subtitle) {
  return base::ascii_lower(subtitle).find("live") != std::string::npos ? "LIVE" : "BUFFERED";
}

// Returns true when the session is to end, which is after Shutdown, and false after the other
// commands, failed ones included.
bool run_cast_command(CastCommand& command, SessionState& session) {
  Runner runner(session);
  return std::visit(
      [&](auto& variant) -> bool {
        using T = std::decay_t<decltype(variant)>;
        auto& s = session;
        if constexpr (std::is_same_v<T, command::Load>) {
          runner.load(variant);
        } else if constexpr (std::is_same_v<T, command::Play>) {
          runner.media(variant.reply, "Failed to play: ", false,
                       [&](const std::string& t, std::int32_t m) { return s.connection->play(t, m); });
        } else if constexpr (std::is_same_v<T, command::Pause>) {
          runner.media(variant.reply, "Failed to pause: ", false,
                       [&](const std::string& t, std::int32_t m) { return s.connection->pause(t, m); });
        } else if constexpr (std::is_same_v<T, command::Stop>) {
          runner.media(variant.reply, "Failed to stop: ", true,
                       [&](const std::string& t, std::int32_t m) { return s.connection->stop(t, m); });
        } else if constexpr (std::is_same_v<T, command::Seek>) {
          runner.media(variant.reply, "Failed to seek: ", false, [&](const std::string& t, std::int32_t m) {
            return s.connection->seek(t, m, variant.seconds);
          });
        } else if constexpr (std::is_same_v<T, command::SetVolume>) {
          runner.set_volume(variant);
        } else if constexpr (std::is_same_v<T, command::ToggleMute>) {
          runner.toggle_mute(variant);
        } else {
          // The last branch takes whatever type is not named above, so a new command needs its own
          // branch or it shuts the session down.
          runner.shutdown();
          return true;
        }
        return false;
      },
      command);
}

}  // namespace zelmo::cast
