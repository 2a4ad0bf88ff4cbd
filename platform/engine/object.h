// The root of everything the engine owns: an instance id, a name and the
// destroyed flag that makes "an object the engine has destroyed counts as
// gone" answerable from any pointer still held to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

namespace detail {
struct EngineState;
}  // namespace detail

class Object : public std::enable_shared_from_this<Object> {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  /// Unique for the life of the process, never reused.
  int GetInstanceID() const { return m_instanceId; }

  /// A component answers with the name of its scene object.
  virtual const std::string& Name() const { return m_name; }
  virtual void SetName(std::string name) { m_name = std::move(name); }

  /// True once the engine has destroyed the object (at the end of the frame
  /// in which Destroy was called, or at once by DestroyImmediate).
  bool IsDestroyed() const { return m_destroyed; }
  /// True from the call to Destroy until the object is destroyed.
  bool IsDestroyPending() const { return m_destroyPending; }

 protected:
  void MarkDestroyed() { m_destroyed = true; }

 private:
  friend class Engine;
  friend struct detail::EngineState;

  std::string m_name;
  int m_instanceId;
  bool m_destroyed = false;
  bool m_destroyPending = false;
};

/// Whether `p` points at an object that exists and has not been destroyed.
inline bool Alive(const Object* p) { return p != nullptr && !p->IsDestroyed(); }
template <class T>
bool Alive(const std::shared_ptr<T>& p) {
  return Alive(static_cast<const Object*>(p.get()));
}
template <class T>
bool Alive(const std::weak_ptr<T>& p) {
  return Alive(p.lock());
}

/// Destroys a scene object (with its whole hierarchy) or a component at the
/// end of the current frame, or `delaySeconds` of scaled time later. Until
/// then it keeps working; afterwards Alive() is false for every pointer to it.
/// Disable and destroy events run when it is destroyed. Null is ignored, as is
/// a transform (a transform goes only with its scene object).
void Destroy(Object* object, float delaySeconds = 0.0f);
inline void Destroy(const std::shared_ptr<Object>& object, float delaySeconds = 0.0f) {
  Destroy(object.get(), delaySeconds);
}
/// Destroys at once, running the disable and destroy events now. For tests,
/// tools and teardown; inside a frame prefer Destroy.
void DestroyImmediate(Object* object);
inline void DestroyImmediate(const std::shared_ptr<Object>& object) {
  DestroyImmediate(object.get());
}

}  // namespace engine
