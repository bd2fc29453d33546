/*
 * Ties the page's command names to the functions that run the canvas slots, with the source of
 * each handler argument listed after the handler. The handlers keep nothing themselves: they work
 * on the shared CanvasState that the table passes in. A page starts a slot, then acks the frames
 * it receives, while resize and set property act on a slot that is already in the map. Start and
 * set property check the page's input first and can answer with an error text.
 */
#include "multiview/canvas_commands.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "base/player_option_rule.hpp"
#include "commands/page_channels.hpp"
#include "multiview/canvas_slot.hpp"
#include "net/player_fetch.hpp"

namespace zelmo::multiview {

namespace {

using commands::Arg;
using commands::CommandKind;
using commands::StateArg;
using Json = nlohmann::json;
using State = std::shared_ptr<CanvasState>;

}  // namespace

void register_canvas_commands(commands::CommandTable& table) {
  // The descriptors after the lambda must stay in the order of its parameters, since they are
  // matched by position.
  table.add(
      "multiview_canvas_start", CommandKind::Async,
      [](std::uint8_t slot_id, std::string url, std::uint32_t width, std::uint32_t height, Json channel, State state,
         std::shared_ptr<commands::PageChannels> channels,
         commands::AppHandle& app) -> std::expected<void, std::string> {
        // Opened first, so that a refusal lets the page's channel go as a
        // failed start does.
        auto sink = channels->open(channel);
        // The slot's player fetches the page's link itself.
        if (auto refused = net::refuse_page_stream_fetch(app, url)) return std::unexpected(std::move(*refused));
        // The channel moves into the slot here, so from now on its lifetime follows the slot's
        // frame thread.
        return start_canvas_slot(*state, slot_id, url, width, height, std::move(sink));
      },
      Arg<std::uint8_t>{"slotId"}, Arg<std::string>{"url"}, Arg<std::uint32_t>{"width"}, Arg<std::uint32_t>{"height"},
      Arg<Json>{"channel"}, StateArg<CanvasState>{}, StateArg<commands::PageChannels>{"channels"},
      commands::AppArg{});
  table.add("multiview_canvas_stop", CommandKind::Async,
            [](std::uint8_t slot_id, State state) { stop_canvas_slot(*state, slot_id); }, Arg<std::uint8_t>{"slotId"},
            StateArg<CanvasState>{});
  table.add("multiview_canvas_stop_all", CommandKind::Async, [](State state) { stop_all_canvas_slots(*state); },
            StateArg<CanvasState>{});
  table.add(
      "multiview_canvas_resize", CommandKind::Async,
      [](std::uint8_t slot_id, std::uint32_t width, std::uint32_t height, State state) {
        // A zero side becomes the 64 pixel minimum here, whereas start turns it into a default
        // size.
        resize_canvas_slot(*state, slot_id, width, height);
      },
      Arg<std::uint8_t>{"slotId"}, Arg<std::uint32_t>{"width"}, Arg<std::uint32_t>{"height"}, StateArg<CanvasState>{});
  table.add(
      "multiview_canvas_set_property", CommandKind::Async,
      [](std::uint8_t slot_id, std::string property, Json value, State state) -> std::expected<void, std::string> {
        if (auto refused = base::refuse_page_player_property(property, value)) return std::unexpected(*refused);
        if (auto refused = net::refuse_header_property(property, value)) return std::unexpected(std::move(*refused));
        // Both refusals must come before this call, because set_canvas_slot_property does no
        // checking of its own. An unknown slot still counts as success.
        set_canvas_slot_property(*state, slot_id, property, value);
        return {};
      },
      Arg<std::uint8_t>{"slotId"}, Arg<std::string>{"property"}, Arg<Json>{"value"}, StateArg<CanvasState>{});
  // Without this command a slot sends one frame and then waits.
  table.add("multiview_canvas_ack", CommandKind::Async,
            [](std::uint8_t slot_id, State state) { ack_canvas_slot(*state, slot_id); }, Arg<std::uint8_t>{"slotId"},
            StateArg<CanvasState>{});
}

}  // namespace zelmo::multiview
