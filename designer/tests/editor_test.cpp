// The editing context: the undo history and its limit, drawings that stay with their tab,
// and cut ranges that never point past the points.
#include "designer/editor.h"

#include <gtest/gtest.h>

namespace tvx::designer {
namespace {

ProfilePoint pt(double x, double z) { return {x, z, std::nullopt, std::nullopt}; }

Outcome add(EditContext& c, double x, double z) {
  return c.apply([&](DesignerState& s) { return addPoint(s, {x, z}); });
}

TEST(Undo, KeepsTheNewest200EntriesAndStopsAtTheEnds) {
  EditContext c;
  for (int k = 1; k <= 250; ++k) ASSERT_TRUE(add(c, 2, -k).done);
  EXPECT_EQ(c.historySize(), kUndoLimit);
  EXPECT_EQ(c.historyIndex(), kUndoLimit - 1);
  for (int k = 0; k < kUndoLimit - 1; ++k) ASSERT_TRUE(c.undo().done);
  // The oldest entry kept is the drawing after the 51st point.
  EXPECT_EQ(c.state().d.od.size(), 51u);
  EXPECT_FALSE(c.undo().done);
  EXPECT_EQ(c.state().d.od.size(), 51u);
  for (int k = 0; k < kUndoLimit - 1; ++k) ASSERT_TRUE(c.redo().done);
  EXPECT_FALSE(c.redo().done);
  EXPECT_EQ(c.state().d.od.size(), 250u);
}

TEST(Undo, AnEditAfterUndoDropsTheRedoBranch) {
  EditContext c;
  add(c, 2, 0);
  add(c, 2, -1);
  ASSERT_TRUE(c.undo().done);
  add(c, 3, -1);
  EXPECT_FALSE(c.redo().done);
  EXPECT_EQ(c.historySize(), 3);
  EXPECT_EQ(c.state().d.od.back(), pt(3, -1));
  // Edits that change nothing undo restores (options, the show switch) add no step.
  c.apply([](DesignerState& s) { return toggleShow(s); });
  EXPECT_EQ(c.historySize(), 3);
  ASSERT_TRUE(c.undo().done);
  EXPECT_EQ(c.state().show, 0);  // not part of what undo restores
  EXPECT_EQ(c.state().d.od.size(), 1u);
}

TEST(Undo, ARefusedEditLeavesStateAndHistory) {
  EditContext c;
  add(c, 2, 0);
  const DesignerState before = c.state();
  const Outcome o = c.apply([](DesignerState& s) { return typePoint(s, "nothing here"); });
  EXPECT_FALSE(o.done);
  EXPECT_EQ(c.state(), before);
  EXPECT_EQ(c.historySize(), 2);
}

DrawingSnapshot drawingOf(Profile od, std::optional<CutRange> odR = std::nullopt) {
  DrawingSnapshot d;
  d.d.od = std::move(od);
  d.odR = odR;
  return d;
}

TEST(Tabs, EachTabLoadsItsOwnDrawingAndStartsAFreshHistory) {
  EditContext c;
  c.switchTab(1, drawingOf({pt(2, 0), pt(2, -1), pt(3, -1)}, CutRange{1, std::nullopt}));
  add(c, 3, -2);
  c.apply([](DesignerState& s) { return setOptions(s, Options{Side::Bore, {}, {}, .25, {}, {}, {}, {}}); });
  const std::optional<DrawingSnapshot> first = snapshot(c.state());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->odR, (CutRange{1, std::nullopt}));
  // A tab without a drawing: the blank one, with the stock defaults and no cut ranges; the
  // options stay, the history holds only the drawing loaded.
  ASSERT_TRUE(c.switchTab(2, std::nullopt).done);
  EXPECT_EQ(c.state().d, blankDrawing());
  EXPECT_FALSE(c.state().ops.odR);
  EXPECT_EQ(c.state().snap, .25);
  EXPECT_EQ(c.historySize(), 1);
  EXPECT_FALSE(c.undo().done);
  EXPECT_FALSE(snapshot(c.state()));
  add(c, 5, 0);
  ASSERT_TRUE(c.undo().done);
  EXPECT_TRUE(c.state().d.od.empty());  // undo stops at this tab's drawing
  // Back to the first tab: its drawing and cut range return.
  ASSERT_TRUE(c.switchTab(1, first).done);
  EXPECT_EQ(c.state().d.od.size(), 4u);
  EXPECT_EQ(c.state().d.act, Side::Bore);
  EXPECT_EQ(c.state().ops.odR, (CutRange{1, std::nullopt}));
  // The same tab again changes nothing (the new point went to the bore, the active profile).
  add(c, 4, -2);
  EXPECT_FALSE(c.switchTab(1, first).done);
  EXPECT_EQ(c.state().d.bo.size(), 1u);
  // Emptying the last tab forgets the tab: its next load is a fresh one.
  c.switchTab(std::nullopt, std::nullopt);
  EXPECT_FALSE(c.state().tab);
  ASSERT_TRUE(c.switchTab(1, std::nullopt).done);
  EXPECT_TRUE(c.state().d.od.empty());
}

TEST(Tabs, StartAttachesTheStoredDrawingToATabWithout) {
  DesignerState stored = defaultState();
  stored.d.od = {pt(2, 0), pt(2, -1)};
  stored.ops.odR = CutRange{0, 0};  // a broken range from an older page
  EditContext c;
  EXPECT_TRUE(c.start(stored, 7, std::nullopt));
  EXPECT_EQ(c.state().tab, 7);
  EXPECT_EQ(c.state().d.od.size(), 2u);
  EXPECT_FALSE(c.state().ops.odR);
  // A tab with its own drawing keeps it: the stored state may hold another tab's.
  EXPECT_FALSE(c.start(stored, 8, drawingOf({pt(5, 0), pt(5, -2), pt(6, -2)})));
  EXPECT_EQ(c.state().d.od.size(), 3u);
  EXPECT_EQ(c.state().tab, 8);
  // Nothing stored and nothing drawn.
  EXPECT_FALSE(c.start(std::nullopt, 9, std::nullopt));
  EXPECT_EQ(c.state(), [] {
    DesignerState s = defaultState();
    s.tab = 9;
    return s;
  }());
}

TEST(CutRanges, FollowThePointsWhenTheyGo) {
  EditContext c;
  c.switchTab(1, drawingOf({pt(2, 0), pt(2, -1), pt(3, -1), pt(3, -2), pt(4, -2)}, CutRange{1, 3}));
  // Deleting the last point leaves the last index on the last point.
  c.apply([](DesignerState& s) { return deleteAt(s, Hit{HitKind::Point, Side::Od, 4}); });
  EXPECT_EQ(c.state().ops.odR, (CutRange{1, 3}));
  // Now the last index lies past the last point: it becomes "to the last point".
  c.apply([](DesignerState& s) { return deleteAt(s, Hit{HitKind::Point, Side::Od, 3}); });
  EXPECT_EQ(c.state().ops.odR, (CutRange{1, std::nullopt}));
  // A start that is no longer before the end: the range goes.
  c.apply([](DesignerState& s) { return joinAt(s, Side::Od, 1); });
  EXPECT_FALSE(c.state().ops.odR);
  // Undo takes points away too.
  EditContext u;
  u.switchTab(2, drawingOf({pt(2, 0), pt(2, -1), pt(3, -1)}));
  add(u, 3, -2);
  add(u, 4, -2);
  u.apply([](DesignerState& s) { return markCut(s, CutMark::Start, Side::Od, 1); });
  u.apply([](DesignerState& s) { return markCut(s, CutMark::End, Side::Od, 3); });
  EXPECT_EQ(u.state().ops.odR, (CutRange{1, 3}));
  ASSERT_TRUE(u.undo().done);  // four points: 3 is now the last
  EXPECT_EQ(u.state().ops.odR, (CutRange{1, 3}));
  ASSERT_TRUE(u.undo().done);  // three points
  EXPECT_EQ(u.state().ops.odR, (CutRange{1, std::nullopt}));
  u.apply([](DesignerState& s) { return clearProfile(s); });
  EXPECT_FALSE(u.state().ops.odR);
}

}  // namespace
}  // namespace tvx::designer
