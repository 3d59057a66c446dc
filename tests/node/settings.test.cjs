// Settings and stock through the command line (native) and the WebAssembly module: the same
// record gives the same answer in both.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const cli = path.join(root, 'build', 'bin', 'tornavix-cli');
const roll = path.join(root, 'machine', 'tests', 'data', 'roll_journals.json');
const run = (...args) => spawnSync(cli, args, { encoding: 'utf8' });
const enginePromise = require(path.join(root, 'build', 'wasm', 'wasm', 'tornavix-engine.js'))()
  // A session of its own, as the page makes one: it holds the last analysis between calls.
  .then((m) => Object.assign(m, { session: new m.Session() }));

function tempJson(text) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tvx-settings-'));
  const file = path.join(dir, 's.json');
  fs.writeFileSync(file, text);
  return file;
}

test('settings prints the whole record after defaults', () => {
  const cases = [
    [[], { type: 'lathe', a: 2.5, b: 3.5, hx: 10, z0: -130, rr: 394 }],
    [['--type', 'mill'], { type: 'mill', a: 4, b: 3, c: 1, hx: 0 }],
    [['--unit', 'mm', '--type', 'mill'], { type: 'mill', a: 101.6, b: 76.2, c: 25.4, z0: -3302 }],
    [['--settings', roll], { type: 'lathe', a: 2.5, b: 30.25, stp: '1.165x2.75, 1.528x4', chuck: 1, jl: 2 }],
  ];
  for (const [args, want] of cases) {
    const r = run('settings', ...args);
    assert.equal(r.status, 0, `${args.join(' ')}: ${r.stderr}`);
    const out = JSON.parse(r.stdout);
    assert.deepEqual(out.messages, []);
    for (const [k, v] of Object.entries(want)) assert.deepEqual(out.settings[k], v, `${args.join(' ')} ${k}`);
    for (const k of ['c', 'rcz', 'rce', 'stpe', 'srOn', 'srw', 'arcRev', 'dia', 'edge', 'autoflip', 'bdel', 'rsim', 'flip']) {
      assert.ok(k in out.settings, `${args.join(' ')} has ${k}`);
    }
  }
});

test('settings lists the rules a record breaks and exits 1', () => {
  const file = tempJson('{"z0": 5, "z1": 5, "a": "wide", "id": 3, "tc": -1}');
  const r = run('settings', '--settings', file);
  assert.equal(r.status, 1);
  const out = JSON.parse(r.stdout);
  assert.deepEqual(out.messages, ['The bore (ID) must be smaller than the stock diameter.',
    'Max Z must be larger than Min Z.', 'Tool change time can’t be negative.']);
  assert.deepEqual(out.errors.map((e) => e.field), ['id', 'z0', 'z1', 'tc']);
  assert.equal(out.settings.a, 2.5, 'a wrong type falls back to the default');
});

test('bad settings files and options are usage errors', () => {
  const cases = [
    [['settings', '--settings', tempJson('{"a": 2,')], /not JSON/],
    [['stock', '--settings', tempJson('[1, 2]')], /must be a JSON object/],
    [['settings', '--settings', '/no/such/file.json'], /cannot read/],
    [['settings', '--type', 'router'], /--type must be lathe or mill, not router/],
    [['stock', '--every', '0'], /--every must be a whole number of 1 or more/],
    [['stock', 'extra'], /unexpected argument extra/],
  ];
  for (const [args, message] of cases) {
    const r = run(...args);
    assert.equal(r.status, 2, args.join(' '));
    assert.match(r.stderr.split('\n')[0], message);
    assert.equal(r.stdout, '');
  }
});

test('stock gives the samples and the profile of a roll with journals, as the module does', async () => {
  const r = run('stock', '--settings', roll, '--every', '100');
  assert.equal(r.status, 0, r.stderr);
  const out = JSON.parse(r.stdout);
  assert.equal(out.count, 20167);
  assert.equal(out.ws1, 0.06);
  assert.equal(out.ws2, 0.06);
  assert.equal(out.od.length, 203); // every 100th sample and the last one
  assert.equal(out.k.at(-1), 20167);
  // From End A: the Z0 face is 0.06 in from the raw face; Ø1.165 to Z−2.75, Ø1.528 to Z−4, then the body.
  const odAtZ = (z) => out.od[out.z.findIndex((v) => v <= z)];
  assert.ok(Math.abs(odAtZ(-1) - 0.5825) < 1e-6);
  assert.ok(Math.abs(odAtZ(-3) - 0.764) < 1e-6);
  assert.ok(Math.abs(odAtZ(-10) - 1.25) < 1e-6);
  assert.ok(Math.abs(out.od.at(-1) - 0.5825) < 1e-6, 'End B has the same journals');

  const engine = await enginePromise;
  const settings = JSON.parse(fs.readFileSync(roll, 'utf8'));
  const wasm = JSON.parse(engine.session.call('stockProfile', JSON.stringify({ settings, every: 100 })));
  assert.equal(wasm.ok, true);
  delete wasm.ok;
  assert.deepEqual(wasm, out);
});

test('the dialog rules answer the same through the module', async () => {
  const engine = await enginePromise;
  const call = (name, args) => JSON.parse(engine.session.call(name, JSON.stringify(args)));
  const opened = call('settingsForm', { settings: { b: 20, z0: -130 } });
  assert.equal(opened.form.kind, 'hole');
  const form = { ...opened.form, boxes: { ...opened.form.boxes, b: '140' } };
  const applied = call('settingsApply', { settings: { b: 20, z0: -130 }, form });
  assert.equal(applied.applied, true);
  assert.equal(applied.settings.z0, -142);
  assert.equal(applied.note, 'Min Z travel widened to -142 to fit the longer stock');
  const moves = [
    { side: 1, type: 'rapid', tn: 1, pts: [5, 0, 5, 0.9, 0, 0.1] },
    { side: 1, type: 'rapid', tn: 1, pts: [[0.9, 0, 0.1], [1.05, 0, -0.5]] },
    { side: 1, type: 'feed', tn: 1, pts: [[1, 0, 0.1], [1, 0, -2]] },
  ];
  const s = call('stockSuggest', { moves, tools: [{ n: 1, type: 'OD turn' }] });
  assert.equal(s.a, 2.0625);
  assert.equal(s.b, 3.345);
  const mm = call('settingsConvertUnit', { settings: { a: 2.5, srz: 5 }, to: 'mm' });
  assert.deepEqual([mm.settings.a, mm.settings.z0, mm.settings.srz], [63.5, -3302, 5]);
  assert.deepEqual(call('stockSuggest', { moves: [{ type: 'feed', pts: [1, 2] }] }),
    { ok: false, err: "flat 'pts' must hold x, y, z triples" });
});
