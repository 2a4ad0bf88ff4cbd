// The pointer event data handed to script callbacks, as a shared owner.
#pragma once

#include <memory>

#include "platform/ui/event_data.h"

namespace ui_detail {

// The input module keeps each pointer's data in a shared owner, which the
// callbacks get, so it is the same object for the whole press; data made
// elsewhere on the stack is handed on as a copy.
inline std::shared_ptr<ui::PointerEventData> Shared(ui::PointerEventData& data) {
  if (auto owner = data.weak_from_this().lock()) return std::static_pointer_cast<ui::PointerEventData>(owner);
  return std::make_shared<ui::PointerEventData>(data);
}

}  // namespace ui_detail
