#pragma once
// `RecordingManager`: what the rest of the desktop asks of the running
// recordings. The recorder registers its manager as managed state under this
// type when it starts; until then nothing records, and the exit guard finds
// no manager and lets the application go.

#include <string>
#include <vector>

namespace zelmo::dvr {

class RecordingManager {
 public:
  virtual ~RecordingManager() = default;

  // The ids of the recordings running now, copied out under the manager's
  // own lock (callers never hold it while they ask the user anything).
  virtual std::vector<std::string> active_recordings() const = 0;

  // Stops the scheduler, the clean-up and every running recording, and
  // returns when they have stopped. Runs on a worker thread, never the main one.
  virtual void stop_dvr_system() = 0;
};

}  // namespace zelmo::dvr
