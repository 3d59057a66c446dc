#include <algorithm>
#include <cmath>

#include "sim/material.h"

namespace tvx {

int checkpointSpacing(int moveCount, int sampleCount) {
  // At least about 40 checkpoints; more while they fit in the memory budget, so scrubbing a
  // long program never cuts more than a few hundred moves to reach a position.
  const double bytes = 3.0 * (sampleCount + 1) * sizeof(float);
  const double fit = std::max(40.0, std::floor(kCheckpointBudget / bytes));
  return std::max(4, static_cast<int>(std::ceil(moveCount / fit)));
}

void MaterialCache::discard() {
  valid_ = false;
  checkpoints_.clear();
  profile_ = StockProfile{};
  lastPts_.clear();
  n_ = 0;
}

MaterialState MaterialCache::at(const std::vector<Move>& moves, int e, double f, const Settings& settings,
                                const ToolTable& tools, Unit unit) {
  const int count = static_cast<int>(moves.size());
  e = std::clamp(e, 0, count);
  const std::string key = materialKey(settings, tools, unit);
  const bool sameList = movesData_ == moves.data() && moveCount_ == moves.size() &&
                        (moves.empty() ? lastPts_.empty() : lastPts_ == moves.back().pts);
  if (!valid_ || key != key_ || !sameList) {
    discard();
    valid_ = true;
    key_ = key;
    movesData_ = moves.data();
    moveCount_ = moves.size();
    if (!moves.empty()) lastPts_ = moves.back().pts;
    profile_ = initialProfile(settings, unit);
  }

  // Back: restart from the latest checkpoint at or before e. Forward past a checkpoint: start
  // there too, since it holds exactly what cutting the moves up to it would give.
  auto it = checkpoints_.upper_bound(e);
  const bool checkpointBefore = it != checkpoints_.begin();
  if (checkpointBefore) --it;
  if (n_ > e || (checkpointBefore && it->first > n_)) {
    if (checkpointBefore) {
      n_ = it->first;
      profile_ = it->second;
    } else {
      n_ = 0;
      profile_ = initialProfile(settings, unit);
    }
  }

  const int every = checkpointSpacing(count, profile_.samples.count);
  // Consecutive moves mostly share a tool: look it up only when the key changes.
  const ToolEntry* tool = nullptr;
  int toolKey = -1;
  ToolEntry placeholder;
  auto toolOf = [&](int key) -> const ToolEntry& {
    if (key != toolKey || !tool) {
      toolKey = key;
      tool = findTool(tools, key);
      if (!tool) {
        placeholder = lookupTool(tools, key, unit);
        tool = &placeholder;
      }
    }
    return *tool;
  };

  for (; n_ < e; ++n_) {
    const Move& mv = moves[n_];
    // Rapids never cut: a rapid into material is a crash, not a removal.
    if (mv.type == MoveType::Feed) cutMaterial(profile_, mv.pts, toolOf(mv.tn), mv.side, settings, unit);
    if ((n_ + 1) % every == 0 && !checkpoints_.count(n_ + 1)) checkpoints_.emplace(n_ + 1, profile_);
  }

  MaterialState state;
  state.profile = profile_;
  if (f > 0 && e < count && moves[e].type == MoveType::Feed)
    cutMaterial(state.profile, partialPolyline(moves[e].pts, f), toolOf(moves[e].tn), moves[e].side, settings,
                unit, &state);
  return state;
}

}  // namespace tvx
