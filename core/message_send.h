// The senders' entry point of the message bus: every message goes to the
// host's listeners and then to the script assembly's own dispatcher,
// HotFixMessageSend.SendFromMain(ushort, object[]). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/message_ctrl.h"
#include "platform/reflect/value.h"

class MessageSend {
 public:
  /// The script's dispatcher: calls SendFromMain with the id (as an unsigned
  /// integer) and the arguments exactly as the sender gave them.
  using ScriptMethod = std::function<void(uint16_t msgId, const reflect::Value& objs)>;
  /// Looks the dispatcher up in the interpreter: throws when the loaded
  /// assembly has no type "HotFixMessageSend"; returns an empty ScriptMethod
  /// when that type has no two-parameter "SendFromMain".
  using ScriptLookup = std::function<ScriptMethod()>;

  /// The dispatcher is not known: the type has no two-parameter SendFromMain.
  class MissingMethodError : public std::runtime_error {
   public:
    MissingMethodError();
  };

  /// Installs the interpreter side (the script host does this once the
  /// assembly is loaded) and forgets a dispatcher found earlier. An empty
  /// lookup detaches the script side: messages then reach host listeners
  /// only.
  static void SetScriptDispatcher(ScriptLookup lookup);
  /// Whether the dispatcher has been found and is kept.
  static bool HasScriptMethod();

  /// Delivers to the host's listeners of `msgId`, then to the script.
  /// `objs` is an array of values, or nil for none. Errors from the look-up,
  /// a listener or the script reach the caller and end the send there.
  static void Send(uint16_t msgId, reflect::Value objs = {});
  /// Send of a body the caller built and may reuse: what
  /// Send(body.msgId, body.objs) does, without copying the arguments.
  static void Deliver(const MessageBody& body);
  /// The form script code calls; the same as Send.
  static void SendFromHot(uint16_t msgId, reflect::Value objs = {});

 private:
  static ScriptLookup s_lookup;
  static std::shared_ptr<const ScriptMethod> m_HotFixMessageSend;
  // Calls of the dispatcher under way, and the dispatchers replaced during
  // them, kept until the outermost call returns.
  static int s_scriptCalls;
  static std::vector<std::shared_ptr<const ScriptMethod>> s_retired;
};
