// Contact records with the type registry, so script contact handlers can
// read what the engine reports: "Engine.Collision", "Engine.Collider",
// "Engine.Collision2D", "Engine.Collider2D", their contact points and
// "Engine.ContactPhase".
#include "platform/engine/contacts.h"
#include "platform/engine/scene_object.h"
#include "platform/reflect/builder.h"

// The names are tied to the C++ constants, so the numbers stay those of the header. A new phase
// needs its own line here before it can be found by name.
QUILL_REFLECT(engine::ContactPhase, "Engine.ContactPhase") {
  t.Value("Enter", engine::ContactPhase::Enter);
  t.Value("Stay", engine::ContactPhase::Stay);
  t.Value("Exit", engine::ContactPhase::Exit);
}

// Made without arguments, a point has the defaults of the struct, such as a separation of 0.
QUILL_REFLECT(engine::ContactPoint, "Engine.ContactPoint") {
  t.ValueType();
  t.Constructor<>();
  t.Field("Point", &engine::ContactPoint::Point);
  t.Field("Normal", &engine::ContactPoint::Normal);
  t.Field("Separation", &engine::ContactPoint::Separation);
}

QUILL_REFLECT(engine::ContactPoint2D, "Engine.ContactPoint2D") {
  t.ValueType();
  t.Constructor<>();
  t.Field("Point", &engine::ContactPoint2D::Point);
  t.Field("Normal", &engine::ContactPoint2D::Normal);
  t.Field("Separation", &engine::ContactPoint2D::Separation);
}

// Other is a shared pointer, so a record that a script keeps also keeps the other object's memory
// in existence.
QUILL_REFLECT(engine::Collision, "Engine.Collision") {
  t.ValueType();
  t.Constructor<>();
  t.Field("Other", &engine::Collision::Other);
  t.Field("RelativeVelocity", &engine::Collision::RelativeVelocity);
  t.Field("Impulse", &engine::Collision::Impulse);
  t.Field("Contacts", &engine::Collision::Contacts);
  // Worked out from the list at each read and given no setter, so it cannot drift from Contacts;
  // three points read as 3.
  t.Property("ContactCount", [](const engine::Collision& c) { return static_cast<int>(c.Contacts.size()); });
}

// Has no Impulse, since the 2D struct carries none; a handler shared with 3D must not rely on it.
QUILL_REFLECT(engine::Collision2D, "Engine.Collision2D") {
  t.ValueType();
  t.Constructor<>();
  t.Field("Other", &engine::Collision2D::Other);
  t.Field("RelativeVelocity", &engine::Collision2D::RelativeVelocity);
  t.Field("Contacts", &engine::Collision2D::Contacts);
  t.Property("ContactCount", [](const engine::Collision2D& c) { return static_cast<int>(c.Contacts.size()); });
}

// A record made by name starts with IsTrigger true and no object.
QUILL_REFLECT(engine::Collider, "Engine.Collider") {
  t.ValueType();
  t.Constructor<>();
  t.Field("Object", &engine::Collider::Object);
  t.Field("IsTrigger", &engine::Collider::IsTrigger);
}

// Uses the same member names as the 3D record, so one handler can read either.
QUILL_REFLECT(engine::Collider2D, "Engine.Collider2D") {
  t.ValueType();
  t.Constructor<>();
  t.Field("Object", &engine::Collider2D::Object);
  t.Field("IsTrigger", &engine::Collider2D::IsTrigger);
}
