// The run-time registry of host types: names, bases, fields, properties,
// methods and constructors, and reflect::Value, the type-erased value that
// script bindings, the JSON mapper and scene loading trade in.
#pragma once

#include "platform/reflect/builder.h"
#include "platform/reflect/convert.h"
#include "platform/reflect/type_info.h"
#include "platform/reflect/type_ref.h"
#include "platform/reflect/value.h"
