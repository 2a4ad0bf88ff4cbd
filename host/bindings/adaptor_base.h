// Cross-binding adaptors: host classes that let script types derive from a
// host base. Each adaptor class derives from CrossBindingAdaptorBase and is
// registered with the type registry with a parameterless constructor; the
// interpreter set-up registers one instance of every such class with the
// domain, so adding an adaptor class is all it takes.
#pragma once
#include <string>
#include <string_view>

#include "platform/quillrun/app_domain.h"
#include "platform/reflect/value.h"

namespace HotDll {

class CrossBindingAdaptorBase {
 public:
  virtual ~CrossBindingAdaptorBase() = default;
  /// Full name of the host base type script types name as their base.
  virtual std::string BaseCLRType() const = 0;
  /// Full name of the host type of the adaptor instances.
  virtual std::string AdaptorType() const = 0;
  /// The host-side object standing for `instance`.
  virtual reflect::Value CreateCLRInstance(quillrun::AppDomain& domain, const quillrun::ScriptObject& instance) = 0;

  /// What the domain registers.
  quillrun::CrossBindingAdaptor Describe();
};

/// A script method looked up once; `Looked` also remembers "not found".
struct CachedMethod {
  const quillrun::ScriptMethod* Method = nullptr;
  bool Looked = false;
  const quillrun::ScriptMethod* Get(const quillrun::ScriptObject& instance, std::string_view name, int paramCount) {
    if (!Looked) {
      Method = instance ? instance.Type().GetMethod(name, paramCount) : nullptr;
      Looked = true;
    }
    return Method;
  }
};

/// "the script's own ToString if its type overrides it, else the script
/// type's full name".
std::string ScriptText(quillrun::AppDomain& domain, const quillrun::ScriptObject& instance, CachedMethod& toString);

}  // namespace HotDll
