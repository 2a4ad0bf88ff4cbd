/*
 * Turns a helper's Points into GizmoCall records when the engine event named OnDrawGizmos arrives.
 * The type of each DrawPoint selects which of its fields go into the record. Records are appended
 * in the order of Points to one list shared by all helpers, so repeated events add to what is
 * already there.
 */
#include "geometry/draw_gizmos_helper.h"

#include "platform/engine/component_factory.h"

QUILL_ENGINE_COMPONENT(DrawGizmosHelper, "DrawGizmosHelper");

DrawPoint::DrawPoint(DrawType type, engine::Vector3 _center, float _size)
    : m_drawType(type), m_center(_center), m_radius(_size) {}

// The type decides what the two vectors mean: centre and size for the cubes, start and end for a
// line.
DrawPoint::DrawPoint(DrawType type, engine::Vector3 _start, engine::Vector3 _end) : m_drawType(type) {
  switch (type) {
    case DrawType::DrawCube:
    case DrawType::DrawWireCube:
      m_center = _start;
      m_size = _end;
      break;
    case DrawType::DrawLine:
      m_start = _start;
      m_end = _end;
      break;
    default:
      break;
  }
}

std::vector<GizmoCall>& DrawGizmosHelper::Recorded() {
  static std::vector<GizmoCall> calls;
  return calls;
}

void DrawGizmosHelper::OnDrawGizmos() {
  for (const DrawPoint& p : Points) {
    GizmoCall call{p.m_DrawType(), {}, {}, 0.0f};
    switch (p.m_DrawType()) {
      case DrawType::DrawIcon: call.A = p.m_Center(); break;
      case DrawType::DrawLine:
      case DrawType::DrawRay:
        call.A = p.m_Start();
        call.B = p.m_End();
        break;
      case DrawType::DrawSphere:
      case DrawType::DrawWireSphere:
        call.A = p.m_Center();
        call.Radius = p.m_Radius();
        break;
      case DrawType::DrawCube:
      case DrawType::DrawWireCube:
        call.A = p.m_Center();
        call.B = p.m_Size();
        break;
      default: continue;  // not a shape this view knows
    }
    // Reached only for the shapes handled above, since continue skips to the next point and does
    // not just leave the switch.
    Recorded().push_back(call);
  }
}

void DrawGizmosHelper::OnEngineEvent(std::string_view name, engine::EventArgs) {
  if (name == "OnDrawGizmos") OnDrawGizmos();
}
