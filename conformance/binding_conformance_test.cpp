// Every script-visible host member, called from Lua.
//
// The walk goes over the reflection registry: for each registered type, each
// public constructor, method, property and field declared on it is called
// from Lua through the full interpreter set-up, with values of the declared
// parameter types (engine objects made in a scene, script instances and
// types, numbers, texts, enumerations, arrays, Lua functions for callables).
// A call may fail for its own reasons (a missing object, a logic error);
// what must never happen is that an argument of the declared type is refused
// on its way in. A second pass gives each parameter nil and a value of the
// wrong type: that may fail, but only as a Lua error.
//
// A member added to any library without a working binding fails here, with
// no new test code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/time_mgr.h"
#include "host/bindings/register_helpers.h"
#include "platform/engine/log.h"
#include "platform/engine/object.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/world.h"
#include "platform/quillrun/test_support.h"
#include "platform/reflect/reflect.h"

namespace {

using quillrun::testing::LoadDomain;
using quillrun::testing::Modules;
using reflect::Kind;
using reflect::Value;

// Members the walk leaves alone ("Type.Member", or the type's full name for
// its constructors), each with its reason. Keep it short: every entry is a
// binding this test does not check.
const std::map<std::string, std::string, std::less<>> kSkipped = {
    {"Engine.Application.Quit", "stops the frame loop the walk runs in"},
};

// The script side: the probe that makes script values and runs each call
// protected, and script types standing for each kind of adaptor.
const char* const kScripts = R"(
local Conf = quill.class("Conf.Driver")
local Comp = quill.class("Conf.Comp", { base = "Engine.Behaviour" })
local Steps = quill.class("Conf.Steps", { base = "System.Collections.IEnumerator" })
function Steps:MoveNext() return false end
local Oops = quill.class("Conf.Oops", { base = "System.Exception" })
local Machine = quill.class("Conf.Machine", { base = "System.Runtime.CompilerServices.IAsyncStateMachine" })
function Machine:MoveNext() end
local Msg = quill.class("Conf.Msg", { base = "ProtoBuf.IMessage" })
function Msg:MergeFrom(input) end
function Msg:WriteTo(output) end
function Msg:CalculateSize() return 0 end

function Conf.NewComponent()
  return Engine.SceneObject.Create("conformance"):AddComponent(Comp)
end
function Conf.Adaptors()
  return { quill.new(Steps), quill.new(Oops), quill.new(Machine), quill.new(Msg) }
end

-- A function with the callable's parameter types declared when the walk
-- could name them all, so overloads that differ by callable are each reached.
local function Make(kind, signature)
  if kind == "fn" then
    if signature and #signature > 0 then return quill.delegate(function() end, table.unpack(signature)) end
    return function() end
  end
  if kind == "class" then return Comp end
  if kind == "instance" then return Conf.NewComponent() end
  error("unknown kind " .. kind)
end

-- mode: 0 static call, 1 call on target, 2 constructor, 3 read, 4 write.
-- Returns "<ok>" or the error message.
function Conf.Call(target, name, mode, args, n, subs)
  for i = 1, #subs, 3 do args[subs[i]] = Make(subs[i + 1], subs[i + 2]) end
  local ok, err = pcall(function()
    if mode == 0 then return target[name](table.unpack(args, 1, n)) end
    if mode == 1 then return target[name](target, table.unpack(args, 1, n)) end
    if mode == 2 then return target(table.unpack(args, 1, n)) end
    if mode == 3 then return target[name] end
    target[name] = args[1]
  end)
  if ok then return "<ok>" end
  return tostring(err)
end
)";

enum Mode { kStatic = 0, kOnTarget = 1, kConstruct = 2, kRead = 3, kWrite = 4 };

// One argument as the walk gives it: a host value, or a value only Lua can
// make (a function, a script type, a script instance).
struct Arg {
  Arg() = default;
  Arg(Value host) : Host(std::move(host)) {}  // NOLINT: implicit, a host value is an argument
  explicit Arg(const char* script, Value signature = {}) : Script(script), Signature(std::move(signature)) {}
  Value Host;
  const char* Script = nullptr;
  Value Signature;  // for a function: its parameter types, when all can be named
};

// The parameter types of a callable as quill.delegate takes them: host types
// and simple types' names; nil when one cannot be named.
Value SignatureOf(const reflect::TypeRef& callable) {
  std::vector<Value> types;
  for (const reflect::TypeRef* p : callable.Params()) {
    const reflect::TypeRef& t = p->Element() && p->ValueKind() == Kind::Object ? *p->Element() : *p;
    if (const reflect::TypeInfo* info = t.Info()) types.push_back(Value::Type(*info));
    else if (t.Simple() != reflect::SimpleType::None && t.Simple() != reflect::SimpleType::Enum &&
             reflect::FindSimpleType(t.Name()) != nullptr)
      types.push_back(Value::String(std::string(t.Name())));
    else return {};
  }
  return Value::Array(std::move(types));
}

// An argument refused on its way in, or a member Lua cannot find at all.
bool IsConversionFailure(std::string_view message) {
  for (std::string_view sign : {"bad argument", "no overload", "bad self", "has no constructor taking", "cannot set ",
                                "has no writable", "attempt to call a nil value"})
    if (message.find(sign) != std::string_view::npos) return true;
  return false;
}

class Walk {
 public:
  Walk() {
    m_world = engine::Engine::CreateManual();
    m_domain = LoadDomain(Modules({{"Conf", kScripts}}));
    HotDll::LoadScriptRuntime::InitializeScriptRuntime(*m_domain);
    m_driver = m_domain->GetType("Conf.Driver");
  }
  ~Walk() {
    // Script components forward their last events into the domain: the
    // scene goes first.
    m_samples.clear();
    m_world.reset();
    TimeMgr::Instance().Awake();  // drops timers holding script functions
    m_domain.reset();
  }

  // A live value of `type` or of a type derived from it; nil if none can be
  // made. Made again once a call has destroyed it.
  Value Sample(const reflect::TypeInfo& type) {
    auto it = m_samples.find(&type);
    if (it != m_samples.end() && Usable(it->second)) return it->second;
    Value made = MakeSample(type);
    m_samples[&type] = made;
    return made;
  }

  Arg ArgFor(const reflect::TypeRef& type, const reflect::TypeInfo& owner) {
    if (type.IsAny()) return {Value::Int(1)};
    switch (type.ValueKind()) {
      case Kind::Bool: return {Value::Bool(true)};
      case Kind::Int:
      case Kind::UInt: return {Value::Int(1)};
      case Kind::Double: return {Value::Double(0.5)};
      // A text that is also a loopback address no server listens on, so a
      // member that sends to it fails at once, without a name look-up.
      case Kind::String: return {Value::String(type.Simple() == reflect::SimpleType::Decimal ? "1.5" : "127.0.0.1:9")};
      case Kind::Enum: {
        const reflect::TypeInfo* info = type.Info();
        return {Value::Int(info && !info->EnumEntries().empty() ? info->EnumEntries()[0].Number : 0)};
      }
      case Kind::Array: {
        std::vector<Value> items;
        if (type.Element() && !type.Element()->IsAny()) {
          Arg item = ArgFor(*type.Element(), owner);
          if (item.Script == nullptr && !item.Host.IsNil()) items.push_back(item.Host);
        }
        return {Value::Array(std::move(items))};
      }
      case Kind::Function: return Arg("fn", SignatureOf(type));
      case Kind::Type: return {Value::Type(owner)};
      case Kind::Object:
      case Kind::Struct: {
        const reflect::TypeRef& target = type.Element() ? *type.Element() : type;
        if (target.Cpp() == typeid(quillrun::ScriptObject)) return Arg("instance");
        if (target.Cpp() == typeid(quillrun::ScriptType)) return Arg("class");
        if (const reflect::TypeInfo* info = target.Info()) return {Sample(*info)};
        return {};
      }
      default: return {};
    }
  }

  // A value of the wrong kind for `type`: a flag where a text belongs, a
  // text everywhere else.
  static Value WrongFor(const reflect::TypeRef& type) {
    return type.ValueKind() == Kind::String ? Value::Bool(true) : Value::String("wrong");
  }

  std::string Call(const Value& target, const std::string& name, Mode mode, const std::vector<Arg>& args) {
    std::vector<Value> host;
    std::vector<Value> subs;
    for (size_t i = 0; i < args.size(); ++i) {
      host.push_back(args[i].Host);
      if (args[i].Script != nullptr) {
        subs.push_back(Value::Int(static_cast<int64_t>(i) + 1));
        subs.push_back(Value::String(args[i].Script));
        subs.push_back(args[i].Signature.IsNil() ? Value::Array({}) : args[i].Signature);
      }
    }
    ++m_calls;
    const Value result = m_domain->Invoke(*m_driver->GetMethod("Call", 6), nullptr,
                                          {target, Value::String(name), Value::Int(mode), Value::Array(std::move(host)),
                                           Value::Int(static_cast<int64_t>(args.size())), Value::Array(std::move(subs))});
    m_world->Step(0.0f);  // ends destroyed objects' lives as a frame would
    return result.AsString();
  }

  size_t Calls() const { return m_calls; }
  /// A redirected method takes what its handler takes, not its declared types.
  bool IsRedirected(const reflect::TypeInfo& type, const std::string& name) const {
    return m_domain->IsRedirected(type.FullName(), name);
  }

 private:
  Value Script(const char* name) { return m_domain->Invoke(*m_driver->GetMethod(name, 0), nullptr); }

  // The script component's host side and the other adaptors' instances.
  std::vector<Value> Adaptors() {
    std::vector<Value> instances{Script("NewComponent")};
    const Value others = Script("Adaptors");
    for (const Value& v : others.AsArray()) instances.push_back(v);
    std::vector<Value> hosts;
    for (const Value& v : instances)
      if (auto script = v.AsObject<quillrun::ScriptObject>()) hosts.push_back(script->HostObject());
    return hosts;
  }

  // A static method of `type` that returns one, called with values of its
  // parameter types (Sprite.Create, AudioClip.Create, ...).
  Value FromFactory(const reflect::TypeInfo& type) {
    if (!m_making.insert(&type).second) return {};  // a factory that needs its own type
    Value made;
    for (const reflect::MethodInfo* m : type.Methods(reflect::Binding::Static | reflect::Binding::Public)) {
      const reflect::TypeRef& r = m->ReturnType();
      const reflect::TypeInfo* returned = r.Element() ? r.Element()->Info() : r.Info();
      if (returned == nullptr || !returned->IsA(type)) continue;
      std::vector<Value> args;
      bool ok = true;
      for (const reflect::TypeRef* p : m->Params()) {
        Arg a = ArgFor(*p, type);
        if (a.Script != nullptr || (a.Host.IsNil() && !p->IsAny())) ok = false;
        args.push_back(a.Host);
      }
      if (!ok) continue;
      try {
        made = m->Invoke({}, args);
      } catch (const std::exception&) {
        continue;
      }
      if (!made.IsNil()) break;
    }
    m_making.erase(&type);
    return made;
  }

  // A constructor with parameters, called with values of their types.
  Value FromConstructor(const reflect::TypeInfo& type) {
    if (!m_making.insert(&type).second) return {};
    Value made;
    for (const reflect::ConstructorInfo& c : type.Constructors()) {
      std::vector<Value> args;
      bool ok = true;
      for (const reflect::TypeRef* p : c.Params()) {
        Arg a = ArgFor(*p, type);
        if (a.Script != nullptr || (a.Host.IsNil() && !p->IsAny())) ok = false;
        args.push_back(a.Host);
      }
      if (!ok) continue;
      try {
        made = c.Invoke(args);
      } catch (const std::exception&) {
        continue;
      }
      if (!made.IsNil()) break;
    }
    m_making.erase(&type);
    return made;
  }

  static bool Usable(const Value& v) {
    if (v.IsNil()) return false;
    auto object = v.AsObject<engine::Object>();
    return !object || !object->IsDestroyed();
  }

  Value MakeSample(const reflect::TypeInfo& type) {
    const reflect::TypeInfo* adaptorBase = reflect::FindType("AdaptorInstance");
    const bool isAdaptor = type.FullName().ends_with(".Adaptor") || type.FullName().starts_with("System.") ||
                           type.FullName().starts_with("ProtoBuf.") || &type == adaptorBase;
    if (isAdaptor)
      for (const Value& adaptor : Adaptors())
        if (adaptor.PointerTo(type.Ref()) != nullptr) return adaptor;
    // The type itself first, then every registered type derived from it.
    std::vector<const reflect::TypeInfo*> candidates{&type};
    for (const reflect::TypeInfo* t : reflect::AllTypes())
      if (t != &type && t->IsA(type)) candidates.push_back(t);
    const reflect::TypeInfo* component = reflect::FindType("Engine.Component");
    const reflect::TypeInfo* sceneObject = reflect::FindType("Engine.SceneObject");
    for (const reflect::TypeInfo* t : candidates) {
      if (t->IsInterface() || t->IsAbstract() || t->IsStatic()) continue;
      try {
        if (t == sceneObject) return Value::Object(engine::SceneObject::Create("conformance"));
        if (component != nullptr && t->IsA(*component)) {
          if (auto added = engine::SceneObject::Create("conformance")->AddComponent(t->FullName()))
            return Value::Object(added);
          continue;
        }
        if (const reflect::ConstructorInfo* ctor = t->FindConstructor(0)) return ctor->Invoke();
        if (const reflect::PropertyInfo* instance = t->FindProperty("Instance")) return instance->Get();
        if (Value made = FromFactory(*t); !made.IsNil()) return made;
        if (Value made = FromConstructor(*t); !made.IsNil()) return made;
      } catch (const std::exception&) {
        // Not to be made this way; the next candidate may be.
      }
    }
    if (type.IsValueType()) return reflect::DefaultValue(type.Ref());
    return {};
  }

  std::unique_ptr<engine::Engine> m_world;
  std::unique_ptr<quillrun::AppDomain> m_domain;
  const quillrun::ScriptType* m_driver = nullptr;
  std::map<const reflect::TypeInfo*, Value> m_samples;
  std::set<const reflect::TypeInfo*> m_making;
  size_t m_calls = 0;
};

// One member to call: its label, how to reach it, its parameter types.
struct Member {
  std::string Label;
  std::string Key;  // as kSkipped names it
  std::string Name;
  Mode How;
  bool NeedsInstance;
  std::vector<const reflect::TypeRef*> Params;
};

std::vector<Member> MembersOf(const reflect::TypeInfo& type) {
  std::vector<Member> out;
  const std::string& full = type.FullName();
  for (const reflect::ConstructorInfo& c : type.Constructors())
    out.push_back({full + "(" + std::to_string(c.ParamCount()) + " arguments)", full, "", kConstruct, false,
                   {c.Params().begin(), c.Params().end()}});
  for (const reflect::MethodInfo& m : type.DeclaredMethods())
    out.push_back({full + "." + m.Name() + "/" + std::to_string(m.ParamCount()), full + "." + m.Name(), m.Name(),
                   m.IsStatic() ? kStatic : kOnTarget, !m.IsStatic(), {m.Params().begin(), m.Params().end()}});
  for (const reflect::PropertyInfo& p : type.DeclaredProperties()) {
    if (!p.IsPublic()) continue;
    out.push_back({full + "." + p.Name(), full + "." + p.Name(), p.Name(), kRead, !p.IsStatic(), {}});
    if (p.CanWrite())
      out.push_back({full + "." + p.Name() + " (set)", full + "." + p.Name(), p.Name(), kWrite, !p.IsStatic(), {&p.Type()}});
  }
  for (const reflect::FieldInfo& f : type.DeclaredFields()) {
    if (!f.IsPublic()) continue;
    out.push_back({full + "." + f.Name(), full + "." + f.Name(), f.Name(), kRead, !f.IsStatic(), {}});
    if (!f.IsReadOnly())
      out.push_back({full + "." + f.Name() + " (set)", full + "." + f.Name(), f.Name(), kWrite, !f.IsStatic(), {&f.Type()}});
  }
  return out;
}

size_t OverloadCount(const reflect::TypeInfo& type, const Member& m) {
  size_t n = 0;
  if (m.How == kConstruct) {
    for (const reflect::ConstructorInfo& c : type.Constructors()) n += c.ParamCount() == m.Params.size();
  } else if (m.How <= kOnTarget) {
    for (const reflect::MethodInfo* method : type.FindMethods(m.Name)) n += method->ParamCount() == m.Params.size();
  }
  return n;
}

TEST(BindingConformance, EveryMemberTakesItsDeclaredTypesFromLua) {
  engine::CaptureSink log;  // members log freely; the walk reports on its own
  Walk walk;
  std::vector<std::string> refused, ownFailures, unreached;
  size_t members = 0;
  for (const reflect::TypeInfo* type : reflect::AllTypes()) {
    if (type->IsEnum()) continue;
    for (const Member& m : MembersOf(*type)) {
      if (kSkipped.contains(m.Key)) continue;
      Value target = Value::Type(*type);
      if (m.NeedsInstance) {
        target = walk.Sample(*type);
        if (target.IsNil()) {
          unreached.push_back(m.Label + ": no instance of " + type->FullName() + " can be made");
          continue;
        }
      }
      std::vector<Arg> args;
      bool made = true;
      for (const reflect::TypeRef* p : m.Params) {
        args.push_back(walk.ArgFor(*p, *type));
        if (args.back().Script == nullptr && args.back().Host.IsNil()) made = false;
      }
      if (!made) {
        unreached.push_back(m.Label + ": no value can be made for one of its parameters");
        continue;
      }
      ++members;
      const std::string result = walk.Call(target, m.Name, m.How, args);
      if (result != "<ok>") (IsConversionFailure(result) ? refused : ownFailures).push_back(m.Label + ": " + result);

      // Nil and a wrong value for each parameter in turn: nil may be taken
      // (an optional callback), the wrong value must not be.
      // A wrong value for one overload may be right for another of the same
      // arity; a redirected method takes what its handler takes.
      const bool redirected = m.How <= kOnTarget && walk.IsRedirected(*type, m.Name);
      const bool overloaded = OverloadCount(*type, m) > 1;
      for (size_t i = 0; i < m.Params.size(); ++i) {
        if (m.Params[i]->IsAny()) continue;
        if (m.NeedsInstance) target = walk.Sample(*type);
        std::vector<Arg> bad = args;
        bad[i] = Arg{};
        walk.Call(target, m.Name, m.How, bad);
        bad[i] = Arg{Walk::WrongFor(*m.Params[i])};
        if (walk.Call(target, m.Name, m.How, bad) == "<ok>" && !redirected && !overloaded)
          ADD_FAILURE() << m.Label << " took a wrong value for parameter #" << i + 1;
      }
    }
  }
  std::printf("binding conformance: %zu members called (%zu calls), %zu failed for their own reasons, %zu skipped\n",
              members, walk.Calls(), ownFailures.size(), kSkipped.size());
  for (const std::string& line : ownFailures) std::printf("  own failure: %s\n", line.c_str());
  for (const std::string& line : refused) ADD_FAILURE() << "argument refused: " << line;
  // Members the walk cannot make a value for are listed, not failed: that is
  // the walk's limit, not a binding's fault.
  std::printf("binding conformance: %zu members not reached\n", unreached.size());
  for (const std::string& line : unreached) std::printf("  not reached: %s\n", line.c_str());
  EXPECT_GT(members, 0u);
}

}  // namespace
