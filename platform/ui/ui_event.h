// UIEvent: a list of listeners that a control calls when something happens
// (a click, a new value). Script code adds Lua functions to it
// (`button.OnClick:AddListener(fn)`); host code adds callables.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace ui {

template <class... Args>
class UIEvent {
 public:
  using Listener = std::function<void(Args...)>;

  /// Empty callables are ignored. Returns an id for RemoveListener.
  int AddListener(Listener listener) {
    if (!listener) return 0;
    m_listeners.push_back({++m_nextId, std::move(listener)});
    return m_nextId;
  }
  void RemoveListener(int id) {
    for (std::size_t i = 0; i < m_listeners.size(); ++i)
      if (m_listeners[i].Id == id) {
        m_listeners.erase(m_listeners.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
  void RemoveAllListeners() { m_listeners.clear(); }
  int GetListenerCount() const { return static_cast<int>(m_listeners.size()); }

  /// Calls every listener in the order they were added. A listener that
  /// adds or removes listeners does not change this call's list.
  void Invoke(Args... args) const {
    if (m_listeners.empty()) return;
    std::vector<Entry> snapshot = m_listeners;
    for (const Entry& e : snapshot) e.Fn(args...);
  }

 private:
  struct Entry {
    int Id;
    Listener Fn;
  };
  std::vector<Entry> m_listeners;
  int m_nextId = 0;
};

}  // namespace ui
