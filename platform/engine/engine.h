// The engine layer: scene objects, components, transforms, the frame loop,
// time, routines, the log, settings, resources, scenes and the engine's own
// components. Host code includes this header only.
#pragma once

