// The engine: the C++ core built to WebAssembly and inlined into this page. The page
// calls it through one narrow API: a method name and a record in, a record out. The page's
// one engine session holds the last analysis (its moves, material and view scene) between
// calls, so playback and drawing send only a position and a view.
let module = null;
let session = null;

export const engineReady = (async () => {
  const started = performance.now();
  module = await globalThis.TornavixEngine();
  session = new module.Session();
  return { version: module.version(), ms: performance.now() - started };
})();

/** Calls an engine method; the answer always has `ok`, and `err` when it failed. */
export function call(name, args = {}) {
  if (!session) return { ok: false, err: 'the engine is still loading' };
  return JSON.parse(session.call(name, JSON.stringify(args)));
}

/** Runs the analysis cycle: the answer record (as `call` gives it, without the move list) and
 *  the move list as flat typed arrays (`moves`, null when the run failed). */
export function analyseFlat(args) {
  if (!session) return { answer: { ok: false, err: 'the engine is still loading' }, moves: null };
  const r = session.analyse(JSON.stringify(args));
  return { answer: JSON.parse(r.json), moves: r.moves ?? null };
}

/** The material at playback position (move e, fraction f) as flat typed arrays
 *  {od, id, eu, count, spacing, lt, lj}; null before the engine is ready or off the list. */
export function materialArrays(e, f = 0) {
  return session ? session.materialArrays(e, f) : null;
}

/** Calls one of the session's bulk functions (typed arrays out); null while loading. */
export function bulk(name, ...args) {
  if (!session) return null;
  return session[name](...args);
}

/** A new Part Designer editing context of the engine (its drawing, undo history and tab), or
 *  null while the engine loads. The caller keeps it: the page makes one for its whole life. */
export function designerContext() {
  if (!module) return null;
  const handle = new module.DesignerContext();
  return { call: (name, args = {}) => JSON.parse(handle.call(name, JSON.stringify(args))) };
}

/** Calls one of the engine's text functions (backups and the cloud copy): a record of JS
 *  strings in and out, never JSON, so a text's UTF-16 units cross unchanged. They keep no
 *  state, so they live on the module, not the session. */
export function textCall(name, args) {
  if (!module) return name === 'syncedKeys' ? null : { ok: false, err: 'the engine is still loading' };
  // embind checks the count of arguments: a function without arguments gets none.
  return args === undefined ? module[name]() : module[name](args);
}

/** Cleans a drawing's RGBA pixels in place for the number reader (grey, long lines erased,
 *  text thickened); false while the engine loads or when the size does not match. */
export function cleanOcrImage(imageData) {
  if (!module) return false;
  return module.cleanOcrImage(imageData.data, imageData.width, imageData.height);
}
