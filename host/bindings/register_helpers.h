// The interpreter registrations, one helper class per kind. Each helper has a
// single instance made on first use and kept until exit (a retried load
// registers the same helpers again on its fresh domain).
#pragma once
#include <string>

#include "platform/quillrun/app_domain.h"

namespace HotDll::RegisterHelper {

class IRegisterHelper {
 public:
  virtual ~IRegisterHelper() = default;
  virtual void Register(quillrun::AppDomain& appdomain) = 0;
};

template <class T>
class RegisterHelperBase : public IRegisterHelper {
 public:
  static T& Instance() {
    static T instance;
    return instance;
  }
  static void HelperRegister(quillrun::AppDomain& appdomain) { Instance().Register(appdomain); }
};

/// One instance of every registered class deriving from
/// HotDll::CrossBindingAdaptorBase, registered with the domain.
class RegisterCrossBindingAdaptorHelper final : public RegisterHelperBase<RegisterCrossBindingAdaptorHelper> {
 public:
  void Register(quillrun::AppDomain& appdomain) override;
};

/// Add/get component on scene objects and components, the three log levels
/// and HotStackInfo.GetHotStack.
class RegisterCLRMethodRedirectionHelper final : public RegisterHelperBase<RegisterCLRMethodRedirectionHelper> {
 public:
  void Register(quillrun::AppDomain& appdomain) override;
};

class RegisterMethodDelegateHelper final : public RegisterHelperBase<RegisterMethodDelegateHelper> {
 public:
  void Register(quillrun::AppDomain& appdomain) override;
};

class RegisterFunctionDelegateHelper final : public RegisterHelperBase<RegisterFunctionDelegateHelper> {
 public:
  void Register(quillrun::AppDomain& appdomain) override;
};

class RegisterDelegateConvertorHelper final : public RegisterHelperBase<RegisterDelegateConvertorHelper> {
 public:
  void Register(quillrun::AppDomain& appdomain) override;
};

/// Vector3Binder, QuaternionBinder and Vector2Binder, in that order.
class RegisterValueTypeBinderHelper final : public RegisterHelperBase<RegisterValueTypeBinderHelper> {
 public:
  void Register(quillrun::AppDomain& appdomain) override;
};

/// The function signatures of the protocol-buffer message adaptor.
class RegisterProtoBufHelper final : public RegisterHelperBase<RegisterProtoBufHelper> {
 public:
  void Register(quillrun::AppDomain& appdomain) override;
};

/// Convertors for the callbacks of the timer, contact, bindable-value, HTTP
/// and UI widget classes script code calls.
class RegisterServiceDelegateHelper final : public RegisterHelperBase<RegisterServiceDelegateHelper> {
 public:
  void Register(quillrun::AppDomain& appdomain) override;
};

/// Text tables with script row types ("Main.TXTData.TXTReadManager").
class RegisterScriptTableHelper final : public RegisterHelperBase<RegisterScriptTableHelper> {
 public:
  void Register(quillrun::AppDomain& appdomain) override;
};

/// MessageSend.SendFromHot with an integer id and a plain list (texts,
/// numbers, flags) read without a fresh argument array per call; any other
/// call goes to the generic binding. Registered last.
class RegisterMessageSendHelper final : public RegisterHelperBase<RegisterMessageSendHelper> {
 public:
  void Register(quillrun::AppDomain& appdomain) override;
};

}  // namespace HotDll::RegisterHelper

/// A host class script code calls for its own stack trace; the redirection
/// makes the call answer the interpreter's current trace.
class HotStackInfo {
 public:
  static std::string GetHotStack() { return {}; }
};

namespace HotDll {

/// The header and end lines the log redirections put around the trace.
inline constexpr const char* kStackTraceHeader = "\n\n==========Quillrun StackTrace==========\n";
inline constexpr const char* kStackTraceEnd = "========== END ==========\n";

/// The text the log redirections write for a value: numbers and texts as
/// themselves, flags as True/False, nothing as "Null", script instances by
/// their ToString or type name, host objects by their name.
std::string ObjectText(quillrun::AppDomain& domain, const reflect::Value& value);

/// Plugs host services into the lower layers that cannot see them: the
/// tables' decryption and the coordinate helpers' cameras. Set-up runs it;
/// running it again changes nothing.
void WireHostServices();

struct LoadScriptRuntime {
  /// Registers everything script code needs to meet host code, in a fixed
  /// order; runs once per domain before any script code. Errors pass through.
  static void InitializeScriptRuntime(quillrun::AppDomain& appdomain);
};

}  // namespace HotDll
