// The move list as the engine hands it over: flat typed arrays copied out of the module, in
// the one layout of engine/records.h (PackedMoves). The page reads them in place; the engine
// keeps its own move list for playback, the view and the stock fit, so nothing is rebuilt into
// records or sent back. No imports, so node can load it.

/** Bits of the `flg` array; tests/node checks them against the engine's own. */
export const MOVE_FLAGS = Object.freeze({ feed: 1, rest: 2, sideB: 4, crash: 8 });

/** Moves in a flat list (0 for none). */
export function moveCount(moves) {
  return moves?.ln ? moves.ln.length : 0;
}

/** One move read from the flat arrays: line, tool, mode, side, type, steady rest, crash, points
 *  ([x, y, z] triples, path space) and times; null off the list. */
export function moveAt(moves, i) {
  if (!Number.isInteger(i) || i < 0 || i >= moveCount(moves)) return null;
  const { pts, off, flg } = moves;
  const points = [];
  for (let k = off[i]; k < off[i + 1]; k++) points.push([pts[3 * k], pts[3 * k + 1], pts[3 * k + 2]]);
  const f = flg[i];
  return {
    ln: moves.ln[i], tn: moves.tn[i], mode: moves.mode[i], side: f & MOVE_FLAGS.sideB ? 2 : 1,
    type: f & MOVE_FLAGS.feed ? 'feed' : 'rapid', rest: f & MOVE_FLAGS.rest ? 1 : 0, crash: f & MOVE_FLAGS.crash ? 1 : 0,
    pts: points, t0: moves.t0[i], t1: moves.t1[i], xt: moves.xt[i],
  };
}

/** True when a move of the list runs on End B (the part was turned around). */
export function anySideB(moves) {
  const flg = moves?.flg;
  if (!flg) return false;
  for (let i = 0; i < flg.length; i++) if (flg[i] & MOVE_FLAGS.sideB) return true;
  return false;
}
