#pragma once
// `RecordingManager`: what the rest of the desktop asks of the running
// recordings. The recorder registers its manager as managed state under this
// type when it starts; until then nothing records, and the exit guard finds
// no manager and lets the application go.

#include <string>
#include <vector>

namespace zelmo::dvr {

// Why every recording is being stopped: the user chose "Stop recording &
// quit", or the program is ending without asking (SIGTERM at logout or
// system shutdown, `kill`, Ctrl+C).
enum class DvrStopCause { user_quit, shutdown };

class RecordingManager {
 public:
  virtual ~RecordingManager() = default;

  // The ids of the recordings running now, copied out under the manager's
  // own lock (callers never hold it while they ask the user anything).
  virtual std::vector<std::string> active_recordings() const = 0;

  // Stops the scheduler, the clean-up and every running recording, and
  // returns when they have stopped (within about 5 seconds). It blocks: never
  // on the main thread while its loop runs.
  virtual void stop_dvr_system(DvrStopCause cause) = 0;
};

}  // namespace zelmo::dvr
