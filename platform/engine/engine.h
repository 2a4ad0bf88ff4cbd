// The engine layer: scene objects, components, transforms, the frame loop,
// time, routines, the log, settings, resources, scenes and the engine's own
// components. Host code includes this header only.
#pragma once

#include "platform/engine/async_operation.h"
#include "platform/engine/clock.h"
#include "platform/engine/component.h"
#include "platform/engine/contacts.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"
#include "platform/engine/animation_curve.h"
#include "platform/engine/bounds.h"
#include "platform/engine/color.h"
#include "platform/engine/mathf.h"
#include "platform/engine/matrix4x4.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/rect.h"
#include "platform/engine/vector2.h"
#include "platform/engine/vector3.h"
#include "platform/engine/vector4.h"
