#include "designer/editor.h"

namespace tvx::designer {
namespace {

UndoEntry entryOf(const DesignerState& s) { return {s.d.st, s.d.od, s.d.bo, s.d.geo}; }

}  // namespace

EditContext::EditContext(DesignerState s) : s_(std::move(s)) {
  fitCutRanges(s_);
  startHistory();
}

void EditContext::startHistory() {
  history_.assign(1, entryOf(s_));
  at_ = 0;
}

void EditContext::record() {
  UndoEntry now = entryOf(s_);
  if (at_ >= 0 && history_[at_] == now) return;
  history_.resize(at_ + 1);
  history_.push_back(std::move(now));
  if (static_cast<int>(history_.size()) > kUndoLimit) history_.erase(history_.begin());
  at_ = static_cast<int>(history_.size()) - 1;
}

void EditContext::restore(const UndoEntry& e) {
  s_.d.st = e.st;
  s_.d.od = e.od;
  s_.d.bo = e.bo;
  s_.d.geo = e.geo;
  fitCutRanges(s_);
}

Outcome EditContext::apply(const std::function<Outcome(DesignerState&)>& edit) {
  // The edit works on a copy: a refusal leaves the state exactly as it was.
  DesignerState next = s_;
  Outcome out = edit(next);
  if (!out.done) return out;
  s_ = std::move(next);
  fitCutRanges(s_);
  record();
  return out;
}

Outcome EditContext::undo() {
  if (at_ <= 0) return {};
  restore(history_[--at_]);
  return {true, {}};
}

Outcome EditContext::redo() {
  if (at_ + 1 >= static_cast<int>(history_.size())) return {};
  restore(history_[++at_]);
  return {true, {}};
}

bool EditContext::start(std::optional<DesignerState> stored, long long tab,
                        const std::optional<DrawingSnapshot>& tabDrawing) {
  s_ = stored ? std::move(*stored) : defaultState();
  s_.tab = tab;
  bool attached = false;
  if (tabDrawing && isDrawing(tabDrawing->d)) {
    // The tab's own drawing wins: the stored state may be another tab's when the page closed
    // between the two writes.
    s_.d = tabDrawing->d;
    s_.ops.odR = tabDrawing->odR;
    s_.ops.boR = tabDrawing->boR;
  } else {
    attached = isDrawing(s_.d);
  }
  fitCutRanges(s_);
  startHistory();
  return attached;
}

Outcome EditContext::switchTab(std::optional<long long> tab, const std::optional<DrawingSnapshot>& drawing) {
  if (!tab) {
    s_.tab.reset();
    return {true, {}};
  }
  if (s_.tab == tab) return {};
  s_.tab = tab;
  s_.d = drawing ? drawing->d : blankDrawing();
  s_.ops.odR = drawing ? drawing->odR : std::nullopt;
  s_.ops.boR = drawing ? drawing->boR : std::nullopt;
  fitCutRanges(s_);
  // Undo never reaches another tab's drawing: the history starts at the one loaded.
  startHistory();
  return {true, {}};
}

}  // namespace tvx::designer
