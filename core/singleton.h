// The one-per-process manager pattern: Singleton<T>::Instance() creates T on
// first use and keeps it until the process ends.
#pragma once

template <typename T>
class Singleton {
 public:
  /// The process-wide T, created with its public parameterless constructor on
  /// the first call. Main thread only: creation takes no lock, so two threads
  /// racing through the first call must not happen.
  static T& Instance() {
    if (s_instance == nullptr) s_instance = new T();
    return *s_instance;
  }

  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

 protected:
  Singleton() = default;
  ~Singleton() = default;

 private:
  // Kept for the life of the process and never destroyed, so managers that
  // other managers use during shutdown stay valid to the very end.
  static inline T* s_instance = nullptr;
};
