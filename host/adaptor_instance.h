// What every host-side adaptor instance offers: the script instance it
// stands for. A component that implements this is a script component on its
// scene object, as far as HotDll::Core::Tools is concerned.
#pragma once

#include "platform/quillrun/script_type.h"

class AdaptorInstance {
 public:
  virtual ~AdaptorInstance() = default;
  /// The script instance; an empty handle while none is attached yet.
  virtual quillrun::ScriptObject ScriptInstance() const = 0;
};
