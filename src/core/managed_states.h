#pragma once
// One value per type, registered once at start-up and looked up by type from any
// command, task or run-event handler.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace vm {

class ManagedStates {
 public:
  // Registers the state for T; a second registration of the same type is refused (false).
  template <class T>
  bool manage(std::shared_ptr<T> state) {
    std::lock_guard lock(mu_);
    return states_.emplace(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(state))).second;
  }

  // The registered state, or null when none was registered.
  template <class T>
  std::shared_ptr<T> try_get() const {
    std::lock_guard lock(mu_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace vm
