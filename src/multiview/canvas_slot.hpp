#pragma once
// A canvas slot: a muted libmpv instance that renders into memory through a
// software render context, and a frame thread that hands each new video frame
// to the page as one raw RGBA message, one unacknowledged frame at a time:
//
//   u32le W, u32le H, then W×H pixels of R, G, B, A (A always 255), rows from
//   the top with no padding; W and H even, 64 at least.
//
// The frame thread writes to a `commands::ByteChannel`, so the frame logic is
// tested with a sink in memory and the transport on its own.

#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "commands/page_channels.hpp"
#include "multiview/canvas_state.hpp"

namespace zelmo::multiview {

inline constexpr std::uint32_t kMaxCanvasWidth = 1280;
inline constexpr std::uint32_t kMaxCanvasHeight = 720;

// A requested size as the frames will have it: at most the bound, even, 64
// at least. At start a 0 means the default (640 × 360); a resize to 0 gives 64.
std::uint32_t normalised_side(std::uint32_t requested, std::uint32_t bound);
std::pair<std::uint32_t, std::uint32_t> start_size(std::uint32_t width, std::uint32_t height);
std::pair<std::uint32_t, std::uint32_t> resize_size(std::uint32_t width, std::uint32_t height);

// Starts slot `slot_id` playing `url` (a network stream address only) into
// `sink`, replacing a slot of that id. The error texts are the page's.
std::expected<void, std::string> start_canvas_slot(CanvasState& state, std::uint8_t slot_id, const std::string& url,
                                                   std::uint32_t width, std::uint32_t height,
                                                   std::shared_ptr<commands::ByteChannel> sink);
void stop_canvas_slot(CanvasState& state, std::uint8_t slot_id);
void stop_all_canvas_slots(CanvasState& state);
void resize_canvas_slot(CanvasState& state, std::uint8_t slot_id, std::uint32_t width, std::uint32_t height);
// Booleans, integers, fractions and texts are set as such; null, arrays and
// objects are ignored, as are the player's refusals.
void set_canvas_slot_property(CanvasState& state, std::uint8_t slot_id, const std::string& property,
                              const nlohmann::json& value);
void ack_canvas_slot(CanvasState& state, std::uint8_t slot_id);

// The player's property as text (mpv's own form), when the slot runs and the
// player has it.
std::optional<std::string> canvas_slot_property_text(CanvasState& state, std::uint8_t slot_id,
                                                     const std::string& property);

}  // namespace zelmo::multiview
