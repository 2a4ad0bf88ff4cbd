/*
 * Wraps script objects in host objects, so that host code written against a C++ base class can
 * drive an instance whose members live in script. A CreateCLRInstance call builds an adaptor
 * holding the domain and the script object; a virtual call on it then finds the script method by
 * name and parameter count, invokes it and turns the result into the C++ return type. Enumerators,
 * errors and state machines go through CallOn, where a method that was not found yields nil.
 * Messages go through MyAdaptor and AdaptHelper, where it throws. The registrations at the end
 * give script code the reverse path, by type name.
 */
#include "host/bindings/script_adaptors.h"

#include <stdexcept>

#include "platform/reflect/reflect.h"

namespace HotDll {
namespace {

// A null method gives a nil value and no error, so a member the script class leaves out acts as an
// empty one. Callers can therefore pass the result of a lookup straight in without testing it.
reflect::Value CallOn(quillrun::AppDomain& domain, const quillrun::ScriptObject& instance,
                      const quillrun::ScriptMethod* method, std::span<const reflect::Value> args = {}) {
  if (method == nullptr) return {};
  return domain.Invoke(*method, &instance, args);
}

// A result that is not a string, such as the nil CallOn gives for a null method, becomes empty
// text. The kind is tested first, so AsString runs on strings alone.
std::string TextOf(const reflect::Value& v) { return v.GetKind() == reflect::Kind::String ? v.AsString() : std::string(); }

}  // namespace

// ---- enumerators -----------------------------------------------------------------

reflect::Value EnumeratorAdapter::CreateCLRInstance(quillrun::AppDomain& domain, const quillrun::ScriptObject& instance) {
  return reflect::Value::Object(std::make_shared<Adaptor>(domain, instance));
}

// The domain is kept by reference and must outlive the adaptor; the script object is the adaptor's
// own member, moved from the by-value parameter.
EnumeratorAdapter::Adaptor::Adaptor(quillrun::AppDomain& domain, quillrun::ScriptObject instance)
    : m_domain(domain), m_instance(std::move(instance)) {}

reflect::Value EnumeratorAdapter::Adaptor::Current() {
  const quillrun::ScriptMethod* m = m_current.Get(m_instance, "get_Current", 0);
  // The explicit name has a cache slot of its own, so neither lookup overwrites the other's. It is
  // tried on each call for which the plain name gives null.
  if (m == nullptr) m = m_explicitCurrent.Get(m_instance, "System.Collections.IEnumerator.get_Current", 0);
  reflect::Value current = CallOn(m_domain, m_instance, m);
  if (auto script = current.AsObject<quillrun::ScriptObject>()) {
    // A script object without a host side gives nil here and falls through, so the caller receives
    // the script value itself.
    reflect::Value host = script->HostObject();
    if (!host.IsNil()) return host;
  }
  return current;
}

// Only a boolean true continues the enumeration. A missing method or a result of another kind
// counts as false, which ends the caller's loop instead of letting it run on.
bool EnumeratorAdapter::Adaptor::MoveNext() {
  const reflect::Value r = CallOn(m_domain, m_instance, m_moveNext.Get(m_instance, "MoveNext", 0));
  return r.GetKind() == reflect::Kind::Bool && r.AsBool();
}

void EnumeratorAdapter::Adaptor::Reset() { CallOn(m_domain, m_instance, m_reset.Get(m_instance, "Reset", 0)); }

// With neither name present, m stays null and the call does nothing, so a script enumerator need
// not define any disposal.
void EnumeratorAdapter::Adaptor::Dispose() {
  const quillrun::ScriptMethod* m = m_dispose.Get(m_instance, "Dispose", 0);
  if (m == nullptr) m = m_explicitDispose.Get(m_instance, "System.IDisposable.Dispose", 0);
  CallOn(m_domain, m_instance, m);
}

std::string EnumeratorAdapter::Adaptor::ToString() { return ScriptText(m_domain, m_instance, m_toString); }

// ---- errors ---------------------------------------------------------------------------

reflect::Value ExceptionAdapter::CreateCLRInstance(quillrun::AppDomain& domain, const quillrun::ScriptObject& instance) {
  return reflect::Value::Object(std::make_shared<Adaptor>(domain, instance));
}

ExceptionAdapter::Adaptor::Adaptor(quillrun::AppDomain& domain, quillrun::ScriptObject instance)
    : m_domain(domain), m_instance(std::move(instance)) {}

// The number of arguments is also the parameter count of the lookup: HelpLink passes none and
// looks for get_HelpLink with 0 parameters, SetHelpLink passes one and looks for set_HelpLink with
// 1. Give each name its own slot, since a slot keeps the method it found.
reflect::Value ExceptionAdapter::Adaptor::Call(CachedMethod& slot, std::string_view name, std::vector<reflect::Value> args) {
  return CallOn(m_domain, m_instance, slot.Get(m_instance, name, static_cast<int>(args.size())), args);
}

std::string ExceptionAdapter::Adaptor::Message() { return TextOf(Call(m_message, "get_Message")); }
reflect::Value ExceptionAdapter::Adaptor::Data() { return Call(m_data, "get_Data"); }
reflect::Value ExceptionAdapter::Adaptor::GetBaseException() { return Call(m_baseException, "GetBaseException"); }
reflect::Value ExceptionAdapter::Adaptor::InnerException() { return Call(m_inner, "get_InnerException"); }
reflect::Value ExceptionAdapter::Adaptor::TargetSite() { return Call(m_targetSite, "get_TargetSite"); }
std::string ExceptionAdapter::Adaptor::StackTrace() { return TextOf(Call(m_stackTrace, "get_StackTrace")); }
std::string ExceptionAdapter::Adaptor::HelpLink() { return TextOf(Call(m_getHelpLink, "get_HelpLink")); }
// The text goes to the script's setter alone. The base class's m_helpLink is not written, so a
// later HelpLink call answers with whatever the script's getter returns.
void ExceptionAdapter::Adaptor::SetHelpLink(std::string value) {
  Call(m_setHelpLink, "set_HelpLink", {reflect::Value::String(std::move(value))});
}
std::string ExceptionAdapter::Adaptor::Source() { return TextOf(Call(m_getSource, "get_Source")); }
void ExceptionAdapter::Adaptor::SetSource(std::string value) {
  Call(m_setSource, "set_Source", {reflect::Value::String(std::move(value))});
}
std::string ExceptionAdapter::Adaptor::ToString() { return TextOf(Call(m_toString, "ToString")); }
void ExceptionAdapter::Adaptor::GetObjectData(reflect::Value info, reflect::Value context) {
  Call(m_objectData, "GetObjectData", {std::move(info), std::move(context)});
}
std::string ExceptionAdapter::Adaptor::GetType() { return TextOf(Call(m_getType, "GetType")); }

// ---- asynchronous state machines ------------------------------------------------------

reflect::Value AsyncStateMachineAdaptor::CreateCLRInstance(quillrun::AppDomain& domain,
                                                           const quillrun::ScriptObject& instance) {
  return reflect::Value::Object(std::make_shared<Adaptor>(domain, instance));
}

AsyncStateMachineAdaptor::Adaptor::Adaptor(quillrun::AppDomain& domain, quillrun::ScriptObject instance)
    : m_domain(domain), m_instance(std::move(instance)) {}

void AsyncStateMachineAdaptor::Adaptor::MoveNext() {
  CallOn(m_domain, m_instance, m_moveNext.Get(m_instance, "MoveNext", 0));
}
void AsyncStateMachineAdaptor::Adaptor::SetStateMachine(reflect::Value stateMachine) {
  // A named array gives the span parameter of CallOn storage that lasts through the call. Its one
  // element matches the parameter count of 1 in the lookup below.
  const reflect::Value args[] = {std::move(stateMachine)};
  CallOn(m_domain, m_instance, m_setStateMachine.Get(m_instance, "SetStateMachine", 1), args);
}
std::string AsyncStateMachineAdaptor::Adaptor::ToString() { return ScriptText(m_domain, m_instance, m_toString); }

// ---- protocol-buffer messages ---------------------------------------------------------

const quillrun::ScriptMethod& AdaptHelper::GetMethod(AdaptMethod& entry, const quillrun::ScriptObject& instance) {
  // A filled entry is returned without looking at the instance, so a table of entries must serve
  // one script type only. MyAdaptor keeps its table per adaptor, which holds to this.
  if (entry.Method != nullptr) return *entry.Method;
  const quillrun::ScriptType& type = instance.Type();
  entry.Method = type.GetMethod(entry.Name, entry.ParamCount);
  if (entry.Method == nullptr) {
    // The first host base, else the first host interface; this runtime
    // names either as the script type's host base.
    throw std::runtime_error("can't find the method: " + type.FullName() + "." + entry.Name + ":" +
                             type.FirstHostBaseName() + ", paramCount=" + std::to_string(entry.ParamCount));
  }
  return *entry.Method;
}

// The table is built on the first call because GetAdaptMethods is pure virtual here and cannot be
// called from this class's constructor. An index past the table makes at() throw
// std::out_of_range, and a method the script lacks makes GetMethod throw.
reflect::Value MyAdaptor::Invoke(size_t index, std::vector<reflect::Value> args) {
  if (!m_built) {
    _methods = GetAdaptMethods();
    m_built = true;
  }
  const quillrun::ScriptMethod& method = AdaptHelper::GetMethod(_methods.at(index), _instance);
  return AppDomain->Invoke(method, &_instance, args);
}

reflect::Value IMessageAdaptor::CreateCLRInstance(quillrun::AppDomain& domain, const quillrun::ScriptObject& instance) {
  return reflect::Value::Object(std::make_shared<Adaptor>(domain, instance));
}

// The positions are the indexes the three members below pass to Invoke: 0 for MergeFrom, 1 for
// WriteTo, 2 for CalculateSize. Reordering the list without them would call the wrong script
// method.
std::vector<AdaptMethod> IMessageAdaptor::Adaptor::GetAdaptMethods() const {
  return {{"MergeFrom", 1, nullptr}, {"WriteTo", 1, nullptr}, {"CalculateSize", 0, nullptr}};
}
void IMessageAdaptor::Adaptor::MergeFrom(const std::shared_ptr<CodedInputStream>& input) {
  MyAdaptor::Invoke(0, {reflect::Value::Object(input)});
}
void IMessageAdaptor::Adaptor::WriteTo(const std::shared_ptr<CodedOutputStream>& output) {
  MyAdaptor::Invoke(1, {reflect::Value::Object(output)});
}
// The script's integer is narrowed to 32 bits, so the size is expected to fit int32_t.
int32_t IMessageAdaptor::Adaptor::CalculateSize() { return static_cast<int32_t>(MyAdaptor::Invoke(2).AsInt()); }

}  // namespace HotDll

// Host bases: script code reaches their members through the adaptors. The
// enumerator's is the engine's.
QUILL_REFLECT(HotDll::Exception, "System.Exception") {
  t.Property("Message", [](HotDll::Exception& e) { return e.Message(); });
  t.Method("ToString", &HotDll::Exception::ToString);
  // These pointers name virtual functions, so a call through them on an adaptor runs its override
  // and from there the script's method.
  t.Method("GetBaseException", &HotDll::Exception::GetBaseException);
}
QUILL_REFLECT(HotDll::IAsyncStateMachine, "System.Runtime.CompilerServices.IAsyncStateMachine") {
  t.Interface();
  t.Method("MoveNext", &HotDll::IAsyncStateMachine::MoveNext);
  t.Method("SetStateMachine", &HotDll::IAsyncStateMachine::SetStateMachine);
}
QUILL_REFLECT(HotDll::IMessage, "ProtoBuf.IMessage") {
  t.Interface();
  t.Method("MergeFrom", &HotDll::IMessage::MergeFrom);
  t.Method("WriteTo", &HotDll::IMessage::WriteTo);
  t.Method("CalculateSize", &HotDll::IMessage::CalculateSize);
}
// The registered name is the same text that AdaptorType returns in the header; change the two
// together. The same holds for the three adaptor registrations after it.
QUILL_REFLECT(HotDll::EnumeratorAdapter::Adaptor, "EnumeratorAdapter.Adaptor") { t.Base<HotDll::IEnumerator>(); }
QUILL_REFLECT(HotDll::ExceptionAdapter::Adaptor, "ExceptionAdapter.Adaptor") { t.Base<HotDll::Exception>(); }
QUILL_REFLECT(HotDll::AsyncStateMachineAdaptor::Adaptor, "AsyncStateMachineAdaptor.Adaptor") {
  t.Base<HotDll::IAsyncStateMachine>();
}
QUILL_REFLECT(HotDll::IMessageAdaptor::Adaptor, "IMessageAdaptor.Adaptor") { t.Base<HotDll::IMessage>(); }

// The adaptor classes declare no fields of their own and take what they need in CreateCLRInstance,
// so a constructor without parameters is enough.
QUILL_REFLECT(HotDll::EnumeratorAdapter, "EnumeratorAdapter") {
  t.Base<HotDll::CrossBindingAdaptorBase>();
  t.Constructor<>();
}
QUILL_REFLECT(HotDll::ExceptionAdapter, "ExceptionAdapter") {
  t.Base<HotDll::CrossBindingAdaptorBase>();
  t.Constructor<>();
}
QUILL_REFLECT(HotDll::AsyncStateMachineAdaptor, "AsyncStateMachineAdaptor") {
  t.Base<HotDll::CrossBindingAdaptorBase>();
  t.Constructor<>();
}
QUILL_REFLECT(HotDll::IMessageAdaptor, "IMessageAdaptor") {
  t.Base<HotDll::CrossBindingAdaptorBase>();
  t.Constructor<>();
}
