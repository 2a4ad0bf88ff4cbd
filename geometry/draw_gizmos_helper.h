// Debug shapes: a record of one shape, and a component that holds a list of
// them. Nothing is drawn at run time; a headless host records what would be
// drawn instead, so tools and tests can read it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/vector3.h"

enum class DrawType : int32_t {
  DrawIcon = 0,
  DrawLine = 1,
  DrawRay = 2,
  DrawSphere = 3,
  DrawCube = 4,
  DrawWireCube = 5,
  DrawWireSphere = 6,
};

class DrawPoint {
 public:
  /// The type, the centre, and _size as the radius.
  DrawPoint(DrawType type, engine::Vector3 _center, float _size);
  /// Cubes take _start as the centre and _end as the size; a line keeps
  /// both ends; other types keep only the type.
  DrawPoint(DrawType type, engine::Vector3 _start, engine::Vector3 _end);

  DrawType m_DrawType() const { return m_drawType; }
  engine::Vector3 m_Center() const { return m_center; }
  engine::Vector3 m_Size() const { return m_size; }
  engine::Vector3 m_Start() const { return m_start; }
  engine::Vector3 m_End() const { return m_end; }
  float m_Radius() const { return m_radius; }

 private:
  DrawType m_drawType;
  engine::Vector3 m_center;
  engine::Vector3 m_size;
  engine::Vector3 m_start;
  engine::Vector3 m_end;
  float m_radius = 0.0f;
};

/// One shape that a debug view would draw: a point (icon), a segment (line
/// from A to B, ray from A along B), a sphere (centre A, Radius) or a box
/// (centre A, size B).
struct GizmoCall {
  DrawType Type = DrawType::DrawIcon;
  engine::Vector3 A;
  engine::Vector3 B;
  float Radius = 0.0f;
  bool operator==(const GizmoCall&) const = default;
};

class DrawGizmosHelper : public engine::Behaviour {
 public:
  /// The shapes to show, in drawing order.
  std::vector<DrawPoint> Points;

  /// What an editor's debug view calls each frame; nothing at run time
  /// calls it. Appends one call per shape to Recorded().
  void OnDrawGizmos();
  /// The named event "OnDrawGizmos" runs OnDrawGizmos.
  void OnEngineEvent(std::string_view name, engine::EventArgs args) override;

  /// Every call recorded since the last Clear; main thread only.
  static std::vector<GizmoCall>& Recorded();
  static void ClearRecorded() { Recorded().clear(); }
};
