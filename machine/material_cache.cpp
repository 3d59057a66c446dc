/*
 * Gives the stock profile after the first e moves plus a fraction f of move e, carrying one
 * running profile forward and storing snapshots along the way. A change of settings key, or of the
 * move list's address, size or last points, throws everything away. Asking for an earlier e
 * restarts from the latest snapshot at or before it.
 */
#include <algorithm>
#include <cmath>

#include "machine/material.h"

namespace tvx {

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

  if (n_ > e) {
    auto it = checkpoints_.upper_bound(e);
    if (it != checkpoints_.begin()) {
      --it;
      n_ = it->first;
      profile_ = it->second;
    } else {
      n_ = 0;
      profile_ = initialProfile(settings, unit);
    }
  }

  // Example: 1000 moves give a snapshot every 25, and 100 moves give ceil(2.5) = 3, raised to 4.
  const int every = std::max(4, static_cast<int>(std::ceil(count / 40.0)));
  // Consecutive moves mostly share a tool: look it up only when the key changes.
  const ToolEntry* tool = nullptr;
  int toolKey = -1;
  ToolEntry placeholder;
  // When findTool finds nothing, lookupTool's entry is kept in placeholder and used instead.
  auto toolOf = [&](int key) -> const ToolEntry& {
    if (key != toolKey || !tool) {
      toolKey = key;
      tool = findTool(tools, key);
      if (!tool) {
        placeholder = lookupTool(tools, key);
        tool = &placeholder;
      }
    }
    return *tool;
  };

  for (; n_ < e; ++n_) {
    const Move& mv = moves[n_];
    // Rapids never cut: a rapid into material is a crash, not a removal.
    if (mv.type == "feed") cutMaterial(profile_, mv.pts, toolOf(mv.tn), mv.side, settings, unit);
    if ((n_ + 1) % every == 0 && !checkpoints_.count(n_ + 1)) checkpoints_.emplace(n_ + 1, profile_);
  }

  MaterialState state;
  state.profile = profile_;
  // The partial cut goes into a copy, so the running profile stays at exactly e moves.
  if (f > 0 && e < count && moves[e].type == "feed")
    cutMaterial(state.profile, partialPolyline(moves[e].pts, f), toolOf(moves[e].tn), moves[e].side, settings, unit,
                &state);
  return state;
}

}  // namespace tvx
