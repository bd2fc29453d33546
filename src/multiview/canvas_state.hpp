#pragma once
// The multiview canvas: one shared, lock-guarded table of the running slots,
// keyed by slot number (the page uses 2, 3 and 4; 1 is the main player).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace zelmo::multiview {

struct CanvasSlot;

struct CanvasState : std::enable_shared_from_this<CanvasState> {
  CanvasState() = default;
  CanvasState(const CanvasState&) = delete;
  CanvasState& operator=(const CanvasState&) = delete;
  // Slots still running at exit are torn down: their frame threads joined,
  // their players ended.
  ~CanvasState();

  std::mutex mutex;
  std::map<std::uint8_t, std::shared_ptr<CanvasSlot>> slots;
};

}  // namespace zelmo::multiview
