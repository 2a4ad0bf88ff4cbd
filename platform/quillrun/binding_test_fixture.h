// The script-driven fixture of the binding tests and the host types they
// reach from Lua (registered in bindings_test.cpp).
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <lua.hpp>

#include <thread>

#include "platform/engine/clock.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/object.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"
#include "platform/engine/world.h"
#include "platform/quillrun/test_support.h"
#include "platform/reflect/reflect.h"

namespace qtest {


// Gives the binding tests host types to call from Lua and a fixture that runs small scripts
// against them. The host types cover overloads, enums, shared objects, arrays, callbacks and a
// virtual method that a script may override through an adaptor. A test calls Load first, which
// builds a new domain and loads the script, and then Run or ErrorOf, which invoke through that
// same domain. Hooks keeps static state, which outlives the domain of a single test.
enum class Mood { None = 0, Happy = 2, Sad = 5 };

class Thing : public engine::Object {
 public:
  int Count = 0;
  Mood Feeling = Mood::None;
  // Count takes part in both overloads, so a result tells which one ran and on which object: with
  // Count 10, Add(1, 2) gives 13 and Add(1) gives 11.
  int Add(int a, int b) { return a + b + Count; }
  int Add(int a) { return a + Count; }
  void Kill() { MarkDestroyed(); }
  static std::string Greet(int times, const std::string& name) {
    std::string text;
    for (int i = 0; i < times; ++i) text += "hi " + name + ";";
    return text;
  }
  static std::shared_ptr<Thing> Make(int count) {
    auto thing = std::make_shared<Thing>();
    thing->Count = count;
    return thing;
  }
  static int Total(std::vector<int> numbers) {
    int sum = 0;
    for (int n : numbers) sum += n;
    return sum;
  }
  static std::vector<std::string> Names() { return {"a", "b"}; }
  static int Use(std::shared_ptr<Thing> thing) { return thing->Count; }
};

using OnCount = std::function<void(int64_t)>;
using OnText = std::function<void(std::string)>;
struct Hooks {
  static inline OnCount Stored;
  static void SetOnCount(OnCount fn) { Stored = std::move(fn); }
  static void SetOnText(OnText) {}
  static inline int Notes = 0;
  static void Note() { ++Notes; }
};

// A host base class with a virtual member that script types may override.
class Greeter {
 public:
  virtual ~Greeter() = default;
  virtual std::string Greet(const std::string& who) { return "host greets " + who; }
  std::string Kind() const { return "greeter"; }
  bool Enabled() const { return m_enabled; }
  void SetEnabled(bool on) { m_enabled = on; }
  int Level = 0;

 private:
  bool m_enabled = true;
};

class GreeterAdaptor final : public Greeter {
 public:
  GreeterAdaptor(quillrun::AppDomain& domain, quillrun::ScriptObject instance)
      : m_domain(domain), m_instance(std::move(instance)) {}
  std::string Greet(const std::string& who) override {
    // m_looked records a miss too, so a script type without a one-argument Greet is searched once
    // and not on each call.
    if (!m_looked) {
      m_greet = m_instance.Type().GetMethod("Greet", 1);
      m_looked = true;
    }
    // The qualified call skips virtual dispatch; a plain Greet(who) would come back here without
    // end.
    if (m_greet == nullptr) return Greeter::Greet(who);
    return m_domain.Invoke(*m_greet, &m_instance, {reflect::Value::String(who)}).AsString();
  }

 private:
  quillrun::AppDomain& m_domain;
  quillrun::ScriptObject m_instance;
  const quillrun::ScriptMethod* m_greet = nullptr;
  bool m_looked = false;
};

struct Greeting {
  static std::string Ask(std::shared_ptr<Greeter> greeter) { return greeter->Greet("bob"); }
};

}  // namespace qtest

namespace quillrun::testing {

// Runs `body` as the static method Probe.Run of a fresh assembly and
// returns its result.
class Bindings : public ::testing::Test {
 protected:
  void Load(const std::string& body, std::function<void(AppDomain&)> setUp = {}) {
    domain = std::make_unique<AppDomain>(VerifyingSettings());
    const PackedAssembly packed =
        PackSigned(Modules({{"Probe", "local Probe = quill.class('Probe')\n" + body}}));
    MemoryStream stream(packed.Assembly);
    domain->LoadAssembly(stream);
    if (setUp) setUp(*domain);
  }
  reflect::Value Run(const char* name, std::vector<reflect::Value> args = {}) {
    // The argument count picks the overload: an empty list looks for a method without parameters.
    const ScriptMethod* m = domain->GetType("Probe")->GetMethod(name, static_cast<int>(args.size()));
    if (m == nullptr) throw std::runtime_error(std::string("no method ") + name);
    return domain->Invoke(*m, nullptr, args);
  }
  // Gives the script error's message, or an empty string when the call succeeds. The runtime_error
  // that Run throws for an unknown method is not caught here, so a misspelt name does not pass for
  // a script failure.
  std::string ErrorOf(const char* name, std::vector<reflect::Value> args = {}) {
    try {
      Run(name, std::move(args));
    } catch (const ScriptError& e) {
      return e.Message();
    }
    return "";
  }

  std::unique_ptr<AppDomain> domain;
};


}  // namespace quillrun::testing
