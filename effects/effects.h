// Effects: the effect manager, one effect (Particle) and the effect cameras.
#pragma once

#include "effects/effect_camera_root.h"
#include "effects/effect_manager.h"
#include "effects/particle.h"
