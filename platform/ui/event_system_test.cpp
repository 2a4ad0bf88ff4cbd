/*
 * Feeds simulated mouse and touch input to a canvas of buttons and checks the exact order in which
 * handlers run. The tests build their objects, run a frame, act, and compare the log. Take empties
 * the log, so an expectation covers just what happened since the previous Take. Hover carries over
 * from one click to the next within a test, which is why a second click on the same button logs no
 * enter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/ui_test_support.h"

namespace ui {
namespace {

using engine::Vector2;

// A button that records what reaches it, after the button's own handling.
class RecordingButton : public Button {
 public:
  // Borrowed from the fixture and dereferenced unchecked, so it must be set before the first
  // event; MakeButton does that.
  std::vector<std::string>* Log = nullptr;
  void OnPointerDown(PointerEventData& e) override {
    Button::OnPointerDown(e);
    Log->push_back(Name() + " down");
  }
  void OnPointerUp(PointerEventData& e) override {
    Button::OnPointerUp(e);
    Log->push_back(Name() + " up");
  }
  void OnPointerEnter(PointerEventData& e) override {
    Button::OnPointerEnter(e);
    Log->push_back(Name() + " enter");
  }
  void OnPointerExit(PointerEventData& e) override {
    Button::OnPointerExit(e);
    Log->push_back(Name() + " exit");
  }
};

// Adds a raycaster and an event system to the canvas world of the base fixture. No input module is
// added by hand, because EventSystem::OnEnable supplies one when its object has none.
class Events : public testing::UIWorld {
 protected:
  void SetUp() override {
    UIWorld::SetUp();
    canvasObject->AddComponent<GraphicRaycaster>();
    system = engine::SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
  }
  // A button with an image, centred at `at` from the screen's centre.
  std::shared_ptr<RecordingButton> MakeButton(const std::string& name, Vector2 at, Vector2 size,
                                              const std::shared_ptr<engine::SceneObject>& parent = nullptr) {
    auto o = Rect(name, at, size, parent);
    o->AddComponent<Image>();
    auto b = o->AddComponent<RecordingButton>();
    b->Log = &log;
    // Clicks are logged through the button's own OnClick, so "click" means that the button
    // accepted the click, not merely that the event reached it.
    b->OnClick.AddListener([this, name] { log.push_back(name + " click"); });
    return b;
  }
  std::vector<std::string> Take() { return std::exchange(log, {}); }

  std::shared_ptr<EventSystem> system;
  std::vector<std::string> log;
};

// Button positions are offsets from this point: a button at {0, 0} of size {100, 100} covers x 350
// to 450 and y 250 to 350.
const Vector2 kCentre{400, 300};

TEST_F(Events, TopMostGraphicTakesThePressAndRaycastTargetOffLetsItThrough) {
  // Measured from the centre, this one covers x -100 to 100 and the next -50 to 150, so 90 lies in
  // both and -80 in the first alone.
  auto under = MakeButton("under", {0, 0}, {200, 100});
  auto over = MakeButton("over", {50, 0}, {200, 100});
  Frame();
  Click(kCentre + Vector2{90, 0});  // inside both: the later sibling is drawn on top
  EXPECT_EQ(Take(), (std::vector<std::string>{"over enter", "over down", "over up", "over click"}));
  Click(kCentre + Vector2{-80, 0});  // only the lower one
  EXPECT_EQ(Take(), (std::vector<std::string>{"over exit", "under enter", "under down", "under up", "under click"}));

  // The pointer still rests on "under" from the last click, so the next log starts with its down
  // and has no enter.
  over->SharedSceneObject()->GetComponent<Image>()->SetRaycastTarget(false);
  Click(kCentre + Vector2{90, 0});
  EXPECT_EQ(Take(), (std::vector<std::string>{"under down", "under up", "under click"}));

  // Drawing order follows the hierarchy, not creation: moving the lower
  // button last puts it on top.
  over->SharedSceneObject()->GetComponent<Image>()->SetRaycastTarget(true);
  // No frame runs between restoring the target and this move, so "over" is never entered in
  // between.
  under->GetTransform()->SetAsLastSibling();
  Click(kCentre + Vector2{90, 0});
  EXPECT_EQ(Take(), (std::vector<std::string>{"under down", "under up", "under click"}));
}

TEST_F(Events, NonInteractableButtonGetsPressAndReleaseButNoClick) {
  auto button = MakeButton("b", {0, 0}, {100, 100});
  // The press and release are still logged because the recorder writes after the base call
  // whatever the button decided; only the click is missing.
  button->SetInteractable(false);
  Frame();
  Click(kCentre);
  EXPECT_EQ(Take(), (std::vector<std::string>{"b enter", "b down", "b up"}));
  EXPECT_EQ(button->CurrentSelectionState(), SelectionState::Disabled);
  EXPECT_EQ(system->CurrentSelectedGameObject(), nullptr);  // nor is it selected
  button->SetInteractable(true);
  Click(kCentre);
  EXPECT_EQ(Take(), (std::vector<std::string>{"b down", "b up", "b click"}));
  EXPECT_EQ(system->CurrentSelectedGameObject(), button->SharedSceneObject());
  Click({10, 10});  // a press on nothing deselects
  EXPECT_EQ(system->CurrentSelectedGameObject(), nullptr);
}

TEST_F(Events, ReleasingElsewhereDoesNotClickAndTintFollowsTheState) {
  auto button = MakeButton("b", {0, 0}, {100, 100});
  auto image = button->SharedSceneObject()->GetComponent<Image>();
  Frame();
  Press(kCentre);
  EXPECT_EQ(button->CurrentSelectionState(), SelectionState::Pressed);
  // The colour can be checked without waiting, since Graphic::CrossFadeColor sets the tint at once
  // whatever the duration.
  EXPECT_EQ(image->DrawColor(), button->Colors().PressedColor);
  MoveTo({10, 10});
  Release();
  // The release goes to the button that took the press although the pointer has left it, hence the
  // up after the exit.
  EXPECT_EQ(Take(), (std::vector<std::string>{"b enter", "b down", "b exit", "b up"}));
  // The press selected the button, and letting go over nothing does not deselect it; a new press
  // there would.
  EXPECT_EQ(button->CurrentSelectionState(), SelectionState::Selected);
}

// Dragging: a drag handler above the pressed button.
class DragRecorder : public UIBehaviour, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  std::vector<std::string> Log;
  // One entry for each OnDrag, to tell per-event movement from the total since the press.
  std::vector<Vector2> Deltas;
  void OnBeginDrag(PointerEventData&) override { Log.push_back("begin"); }
  void OnDrag(PointerEventData& e) override {
    Log.push_back("drag");
    Deltas.push_back(e.Delta);
  }
  void OnEndDrag(PointerEventData&) override { Log.push_back("end"); }
};

TEST_F(Events, DragStartsPastTheThresholdAndAClickAfterADragDoesNotClick) {
  auto panel = Rect("Panel", {0, 0}, {400, 400});
  panel->AddComponent<Image>();
  auto drag = panel->AddComponent<DragRecorder>();
  // As a child of the panel, the button takes the press while the drag goes to the handler above
  // it.
  MakeButton("b", {0, 0}, {100, 100}, panel);
  Frame();
  Press(kCentre);
  MoveTo(kCentre + Vector2{6, 6});  // 8.5 px: under the 10 px threshold
  EXPECT_TRUE(drag->Log.empty());
  // Reaching the threshold is enough. The distance counts from the press: this step alone, from
  // {6, 6} to {0, 10}, is only about 7.2 px.
  MoveTo(kCentre + Vector2{0, 10});  // 10 px from the press: a drag
  EXPECT_EQ(drag->Log, (std::vector<std::string>{"begin", "drag"}));
  // The delta is {0, 10} minus {6, 6}, the last move alone, not the whole way from the press.
  EXPECT_EQ(drag->Deltas.back(), (Vector2{-6, 4}));
  // The button let go of its press when the drag began.
  EXPECT_EQ(Take(), (std::vector<std::string>{"b enter", "b down", "b up"}));
  // All the moves stay within 50 px of the centre, so the pointer never leaves the button and no
  // exit or enter is logged.
  MoveTo(kCentre);
  Release();  // back over the button, but no click
  EXPECT_EQ(Take(), std::vector<std::string>{});
  EXPECT_EQ(drag->Log.back(), "end");

  // With a threshold of 0, a move of one pixel begins the drag.
  system->PixelDragThreshold = 0;
  drag->Log.clear();
  Press(kCentre);
  MoveTo(kCentre + Vector2{1, 0});
  EXPECT_EQ(drag->Log, (std::vector<std::string>{"begin", "drag"}));
  Release();
}

TEST_F(Events, TouchesAreRoutedLikeTheMouse) {
  MakeButton("b", {0, 0}, {100, 100});
  Frame();
  // The touch keeps finger id 3 in both phases, so the release is matched to its press.
  engine::Input::SetTouches({{3, kCentre, {}, engine::TouchPhase::Began, 1}});
  Frame();
  engine::Input::SetTouches({{3, kCentre, {}, engine::TouchPhase::Ended, 1}});
  Frame();
  engine::Input::SetTouches({});
  Frame();
  // Unlike the mouse, a lifted finger does not go on hovering, so an exit follows the click.
  EXPECT_EQ(Take(), (std::vector<std::string>{"b enter", "b down", "b up", "b click", "b exit"}));
}

TEST_F(Events, MasksAndCanvasOrderDecideWhatIsHit) {
  auto viewport = Rect("Viewport", {0, 0}, {100, 100});
  viewport->AddComponent<RectMask2D>();
  // The button reaches 150 px to each side but the mask only 50, so a click at 120 is on the
  // button and clipped away.
  MakeButton("clipped", {0, 0}, {300, 100}, viewport);
  Frame();
  Click(kCentre + Vector2{120, 0});  // on the button, outside its mask
  EXPECT_EQ(Take(), std::vector<std::string>{});
  Click(kCentre);
  EXPECT_EQ(Take(), (std::vector<std::string>{"clipped enter", "clipped down", "clipped up", "clipped click"}));

  // A second overlay canvas with a higher sorting order covers the first.
  auto second = engine::SceneObject::CreateRect("Popup");
  auto popupCanvas = second->AddComponent<engine::Canvas>();
  popupCanvas->SortingOrder = 5;
  second->AddComponent<GraphicRaycaster>();
  MakeButton("popup", {0, 0}, {100, 100}, second);
  Frame();
  Click(kCentre);
  // The pointer has not moved; the new canvas alone takes the hover from "clipped", which
  // therefore gets an exit first.
  EXPECT_EQ(Take(), (std::vector<std::string>{"clipped exit", "popup enter", "popup down", "popup up", "popup click"}));
  // No frame is requested before the click, so the changed order has to count for the very next
  // routing.
  popupCanvas->SortingOrder = -5;
  Click(kCentre + Vector2{1, 0});
  EXPECT_EQ(Take(), (std::vector<std::string>{"popup exit", "clipped enter", "clipped down", "clipped up", "clipped click"}));
}

}  // namespace
}  // namespace ui
