// The move list as the engine hands it over: flat typed arrays (layout in wasm/bindings.cpp),
// rebuilt into the Move records the rest of the page reads. No imports, so node can load it.

// The arrays each rebuilt list came from, so that what goes back to the engine (the graph's
// scene) need not be packed again.
const packs = new WeakMap();

/** The engine's flat arrays a move list was rebuilt from, or undefined for a list made otherwise. */
export function packOf(moves) {
  return moves ? packs.get(moves) : undefined;
}

/** Move records rebuilt from the engine's flat arrays (points as [x, y, z] triples). */
export function movesFromArrays(a) {
  const m = a.ln.length;
  const out = new Array(m);
  const { pts, off, flg, bits, tgt, strs } = a;
  for (let i = 0; i < m; i++) {
    const p = [];
    for (let k = off[i]; k < off[i + 1]; k++) p.push([pts[3 * k], pts[3 * k + 1], pts[3 * k + 2]]);
    const f = flg[i];
    const b = bits[i];
    const rec = {
      side: f & 4 ? 2 : 1, fln: a.fln[i] < 0 ? null : a.fln[i], rest: f & 2 ? 1 : 0, rz: a.rz[i],
      cool: strs[a.cool[i]], tail: strs[a.tail[i]], tn: a.tn[i], ln: a.ln[i], type: f & 1 ? 'feed' : 'rapid',
      mode: a.mode[i], pts: p, len: a.len[i], tgt: { x: tgt[3 * i], y: tgt[3 * i + 1], z: tgt[3 * i + 2] },
      tool: strs[a.tool[i]], feed: a.feed[i], speed: a.speed[i], css: b & 1, spin: strs[a.spin[i]],
      gear: strs[a.gear[i]], smax: a.smax[i], fpr: b & 2 ? 1 : 0, xt: a.xt[i], abs: b & 4 ? 1 : 0,
    };
    if (f & 8) rec.crash = 1;
    if (!Number.isNaN(a.t0[i])) rec.t0 = a.t0[i];
    if (!Number.isNaN(a.t1[i])) rec.t1 = a.t1[i];
    out[i] = rec;
  }
  packs.set(out, a);
  return out;
}
