// The run-time registry of host types.
#pragma once

