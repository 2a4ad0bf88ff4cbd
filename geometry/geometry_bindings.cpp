// Pathfinding and the math, transform, coordinate, clock-text and timestamp
// helpers as script code sees them: "AStar.AStarUtil", "AStar.StarGrid",
// "AStar.StarNode", "AStar.Exclude", "BeizierExt", "MathUtil",
// "TransformExt", "RectTransformTool", "TimeToStringExt", "TimestampExt",
// "DateTime", "Rotate", "DrawType", "DrawPoint", "GizmoCall" and
// "DrawGizmosHelper".
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"
#include "platform/reflect/builder.h"

namespace {

using AStar::AStarUtil;
using AStar::StarGrid;
using AStar::StarNode;

// The singleton is never destroyed, so script handles on it need no owner.
std::shared_ptr<AStarUtil> UtilInstance() {
  return std::shared_ptr<AStarUtil>(std::shared_ptr<AStarUtil>(), &AStarUtil::Instance());
}

// The component type of GetOrAddComponent: a type table or its name.
std::string ComponentTypeName(const reflect::Value& type) {
  if (type.GetKind() == reflect::Kind::Type) return type.AsType().FullName();
  if (type.GetKind() == reflect::Kind::String) return type.AsString();
  throw std::invalid_argument("GetOrAddComponent: a component type or its name expected, got " + type.Describe());
}

std::shared_ptr<engine::Component> GetOrAdd(engine::SceneObject& object, const reflect::Value& type) {
  const std::string name = ComponentTypeName(type);
  if (auto found = object.GetComponent(name)) return found;
  auto added = object.AddComponent(name);
  if (!added) throw std::invalid_argument("GetOrAddComponent: no component type named " + name);
  return added;
}

}  // namespace

QUILL_REFLECT(AStar::Exclude, "AStar.Exclude") {
  t.Value("None", AStar::Exclude::None);
  t.Value("Oblique", AStar::Exclude::Oblique);
  t.Value("Straight", AStar::Exclude::Straight);
}

// A cell is its grid's handle on the cell's part of the grid's arrays: what
// it shows is read from the grid, and a write goes to the grid. Its place
// (pos, x, y) follows from where it lies in the grid and cannot be written.
QUILL_REFLECT(AStar::StarNode, "AStar.StarNode") {
  t.Property("isWall", &StarNode::isWall, &StarNode::SetWall);
  t.Property("pos", &StarNode::pos);
  t.Property("x", &StarNode::x);
  t.Property("y", &StarNode::y);
  t.Property("gCost", &StarNode::gCost, &StarNode::SetGCost);
  t.Property("hCost", &StarNode::hCost, &StarNode::SetHCost);
  t.Property("fCost", &StarNode::fCost);
  // "parent" is a method rather than a field: it gives the grid's handle on
  // the cell, nil before a search reached this one.
  t.Method("GetParent", [](const StarNode& node) { return node.parent(); });
}

QUILL_REFLECT(AStar::StarGrid, "AStar.StarGrid") {
  // The grid's size is what its cell arrays were made with: script code
  // reads it, and a new size is a new grid (InitAStarGrid). A written size
  // would index past the arrays.
  t.Property("Width", [](const StarGrid& g) { return g.Width; });
  t.Property("Height", [](const StarGrid& g) { return g.Height; });
  t.Field("GridWidth", &StarGrid::GridWidth);
  t.Field("m_StartPos", &StarGrid::m_StartPos);
  t.Field("m_Exclude", &StarGrid::m_Exclude);
  // The cells are reached one at a time, grid[x, y] as At(x, y): the same
  // handle every time, and the one that paths hold; a handle on a cell keeps
  // its grid alive.
  t.Method("At", [](StarGrid& grid, int x, int y) {
    if (!grid.Contains(x, y))
      throw std::out_of_range("StarGrid.At: (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the grid");
    return grid.Node(grid.Index(x, y));
  });
}

QUILL_REFLECT(AStar::AStarUtil, "AStar.AStarUtil") {
  t.StaticProperty("Instance", &UtilInstance);
  t.Field("grid", &AStarUtil::grid);
  t.Method("InitAStarGrid", &AStarUtil::InitAStarGrid);
  // Script code reads a path into a table of its own at once, so the path
  // can lie in the util's reused storage: a search from script code
  // allocates nothing on the host side.
  t.Method("FindPath", static_cast<const AStar::StarPath& (AStarUtil::*)(int, int, int, int)>(&AStarUtil::FindPathReusing));
  t.Method("FindPath", static_cast<const AStar::StarPath& (AStarUtil::*)(engine::Vector3, engine::Vector3)>(
                           &AStarUtil::FindPathReusing));
  t.Method("ISWall", static_cast<void (AStarUtil::*)(int, int, bool)>(&AStarUtil::ISWall));
  t.Method("ISWall", static_cast<bool (AStarUtil::*)(int, int) const>(&AStarUtil::ISWall));
  t.Method("Exclude", &AStarUtil::Exclude);
  t.Method("ClearAllWall", &AStarUtil::ClearAllWall);
  t.Method("UpdateDraw", &AStarUtil::UpdateDraw);
}

QUILL_REFLECT(BeizierExt, "BeizierExt") {
  t.Static();
  t.StaticField("BeizierPointCount", &BeizierExt::BeizierPointCount);
  // Script code has no output parameters: the path is the result, empty when
  // the count is not a usable size (the error is logged as for the host form).
  t.StaticMethod("Bezier2Path", [](engine::Vector3 startPos, engine::Vector3 controlPos, engine::Vector3 endPos) {
    std::vector<engine::Vector3> path;
    BeizierExt::Bezier2Path(startPos, controlPos, endPos, path);
    return path;
  });
  t.StaticMethod("End", &BeizierExt::End);
}

QUILL_REFLECT(MathUtil, "MathUtil") {
  t.Static();
  t.StaticMethod("GetDistance", &MathUtil::GetDistance);
  t.StaticMethod("ToDistance", &MathUtil::ToDistance);
}

QUILL_REFLECT(TransformExt, "TransformExt") {
  t.Static();
  // GetOrAddComponent<T> takes T as its second argument: a type table or a
  // registered component type's name.
  t.StaticMethod("GetOrAddComponent", [](engine::SceneObject& object, const reflect::Value& type) {
    return GetOrAdd(object, type);
  });
  t.StaticMethod("GetOrAddComponent", [](engine::Transform& transform, const reflect::Value& type) {
    if (transform.GetSceneObject() == nullptr) throw std::invalid_argument("GetOrAddComponent: the transform has no object");
    return GetOrAdd(*transform.GetSceneObject(), type);
  });
  t.StaticMethod("RoundPos", &TransformExt::RoundPos);
  t.StaticMethod("RoundLoacAngle", &TransformExt::RoundLoacAngle);
  t.StaticMethod("RoundAngle", &TransformExt::RoundAngle);
  t.StaticMethod("Normalization", &TransformExt::Normalization);
}

QUILL_REFLECT(RectTransformTool, "RectTransformTool") {
  t.Static();
  t.StaticMethod("ScreenToWorldPos", &RectTransformTool::ScreenToWorldPos);
  t.StaticMethod("UIToWorldPos",
                 static_cast<engine::Vector3 (*)(const engine::Transform&, float)>(&RectTransformTool::UIToWorldPos));
  t.StaticMethod("UIToWorldPos", static_cast<engine::Vector3 (*)(engine::Vector2, float)>(&RectTransformTool::UIToWorldPos));
  t.StaticMethod("WorldPosToUI", &RectTransformTool::WorldPosToUI);
  t.StaticMethod("ScreenPosToUI", &RectTransformTool::ScreenPosToUI);
  t.StaticMethod("ScreenToWorldPosUICamera", &RectTransformTool::ScreenToWorldPosUICamera);
}

QUILL_REFLECT(TimeToStringExt, "TimeToStringExt") {
  t.Static();
  t.StaticMethod("MSTimeToString", &TimeToStringExt::MSTimeToString);
  t.StaticMethod("STimeToString", &TimeToStringExt::STimeToString);
}

QUILL_REFLECT(DateTime::Kind, "DateTimeKind") {
  t.Value("Local", DateTime::Kind::Local);
  t.Value("Utc", DateTime::Kind::Utc);
}

QUILL_REFLECT(DateTime, "DateTime") {
  t.ValueType();
  t.StaticMethod("Make", [](int year, int month, int day, int hour, int minute, int second, int millisecond,
                            DateTime::Kind kind) {
    return DateTime::Make(year, month, day, hour, minute, second, millisecond, kind);
  });
  t.Field("kind", &DateTime::kind);
  t.Property("Year", &DateTime::Year);
  t.Property("Month", &DateTime::Month);
  t.Property("Day", &DateTime::Day);
  t.Property("Hour", &DateTime::Hour);
  t.Property("Minute", &DateTime::Minute);
  t.Property("Second", &DateTime::Second);
  t.Property("Millisecond", &DateTime::Millisecond);
  t.Method("ToString", &DateTime::ToString);
}

QUILL_REFLECT(TimestampExt, "TimestampExt") {
  t.Static();
  t.StaticMethod("GetNowTime", &TimestampExt::GetNowTime);
  t.StaticMethod("ToTimestamp", &TimestampExt::ToTimestamp);
  t.StaticMethod("GetNowTimestamp", &TimestampExt::GetNowTimestamp);
  t.StaticMethod("ToDateTime", &TimestampExt::ToDateTime);
}

QUILL_REFLECT(Rotate, "Rotate") {
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("angle", &Rotate::angle);
}

QUILL_REFLECT(DrawType, "DrawType") {
  t.Value("DrawIcon", DrawType::DrawIcon);
  t.Value("DrawLine", DrawType::DrawLine);
  t.Value("DrawRay", DrawType::DrawRay);
  t.Value("DrawSphere", DrawType::DrawSphere);
  t.Value("DrawCube", DrawType::DrawCube);
  t.Value("DrawWireCube", DrawType::DrawWireCube);
  t.Value("DrawWireSphere", DrawType::DrawWireSphere);
}

QUILL_REFLECT(DrawPoint, "DrawPoint") {
  t.ValueType();
  t.Constructor<DrawType, engine::Vector3, float>();
  t.Constructor<DrawType, engine::Vector3, engine::Vector3>();
  t.Property("m_DrawType", &DrawPoint::m_DrawType);
  t.Property("m_Center", &DrawPoint::m_Center);
  t.Property("m_Size", &DrawPoint::m_Size);
  t.Property("m_Start", &DrawPoint::m_Start);
  t.Property("m_End", &DrawPoint::m_End);
  t.Property("m_Radius", &DrawPoint::m_Radius);
}

QUILL_REFLECT(GizmoCall, "GizmoCall") {
  t.ValueType();
  t.Field("Type", &GizmoCall::Type);
  t.Field("A", &GizmoCall::A);
  t.Field("B", &GizmoCall::B);
  t.Field("Radius", &GizmoCall::Radius);
}

QUILL_REFLECT(DrawGizmosHelper, "DrawGizmosHelper") {
  t.Base<engine::Behaviour>();
  t.Constructor<>();
  t.Field("Points", &DrawGizmosHelper::Points);
  t.Method("OnDrawGizmos", &DrawGizmosHelper::OnDrawGizmos);
  t.StaticProperty("Recorded", [] { return DrawGizmosHelper::Recorded(); });
  t.StaticMethod("ClearRecorded", &DrawGizmosHelper::ClearRecorded);
}
