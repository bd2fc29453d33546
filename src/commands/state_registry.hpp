#pragma once
// Managed state: one shared instance per type, registered at start or set-up
// and looked up by the commands that declare it.

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

namespace zelmo::commands {

class StateRegistry {
 public:
  // Registers `state` as the one instance of S. Answers false (and keeps the
  // first) when S is already managed; start-up treats that as fatal.
  template <class S>
  bool manage(std::shared_ptr<S> state) {
    std::unique_lock lock(mutex_);
    return states_.try_emplace(std::type_index(typeid(S)), std::move(state)).second;
  }

  template <class S>
  std::shared_ptr<S> try_get() const {
    std::shared_lock lock(mutex_);
    auto it = states_.find(std::type_index(typeid(S)));
    if (it == states_.end()) return nullptr;
    return std::static_pointer_cast<S>(it->second);
  }

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace zelmo::commands
