#pragma once
// The multiview canvas: one shared, lock-guarded table of the running slots.

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zelmo::multiview {

struct CanvasSlot;

struct CanvasState {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<CanvasSlot>> slots;
};

}  // namespace zelmo::multiview
