// The script runtime: the domain, assemblies and their pack tool, script
// types, invocation, delegates and the host's registrations.
#pragma once

#include "platform/quillrun/app_domain.h"
#include "platform/quillrun/delegates.h"
#include "platform/quillrun/invocation.h"
#include "platform/quillrun/pack.h"
#include "platform/quillrun/ref.h"
#include "platform/quillrun/registrations.h"
#include "platform/quillrun/script_error.h"
#include "platform/quillrun/script_type.h"
#include "platform/quillrun/stream.h"
