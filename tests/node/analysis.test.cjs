// The analysis cycle through the command line (analyse, check) and through WebAssembly, where
// the page gets the move list as flat arrays: both give the same records.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const cli = path.join(root, 'build', 'bin', 'tornavix-cli');
const run = (...args) => spawnSync(cli, args, { encoding: 'utf8', maxBuffer: 1 << 28 });
const enginePromise = require(path.join(root, 'build', 'wasm', 'wasm', 'tornavix-engine.js'))()
  // A session of its own, as the page makes one: it holds the last analysis between calls.
  .then((m) => Object.assign(m, { session: new m.Session() }));
const example = (name) => path.join(root, 'examples', name);

function temp(name, text) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'tvx-')), name);
  fs.writeFileSync(file, text);
  return file;
}

// A clean program, one with only a warning (whole numbers without a decimal point on line
// 15), one that calls a subprogram it does not hold, and one that turns into the chuck jaws.
const CLEAN = '%\nO1000 (CLEAN)\nG20 G40 G99\nG28 U0. W0.\nT0101\nG50 S2000\nG96 S400 M3\nG0 Z.1 M8\nX2.6\n'
  + 'G1 X-.04 F.008\nG0 Z.1\nX2.2\nG1 Z-1. F.01\nX2.6\nG0 Z.1 M9\nG28 U0. W0.\nM30\n%\n';
const WARNINGS = CLEAN.replace('X2.6\nG0 Z.1 M9', 'X2.6\nG1 Z-1\nG0 Z.1 M9');
const CRITICAL = CLEAN.replace('G28 U0. W0.\nM30', 'M98 P9999\nG28 U0. W0.\nM30');
const CRASH = CLEAN.replace('G1 Z-1. F.01', 'G1 Z-3.2 F.01');

test('analyse prints one record with every result of the cycle', () => {
  const r = run('analyse', example('lathe_shaft.nc'));
  assert.equal(r.status, 0, r.stderr);
  const out = JSON.parse(r.stdout);
  for (const key of ['unit', 'outline', 'out', 'er', 'ignored', 'critical', 'cycle', 'tools', 'settings', 'lnpos',
    'used', 'idt']) assert.ok(key in out, key);
  assert.equal(out.unit, 'inch');
  assert.ok(out.out.length > 10);
  assert.deepEqual(out.used, [1, 3, 5, 7]);
  assert.deepEqual(out.tools.map((t) => t.n), [1, 3, 5, 7]);
  for (const p of out.er) assert.equal(p.key, `${p.msg}|${p.key.slice(p.msg.length + 1)}`);
});

test('analyse reads the ignored keys, the closed blocks and the options', () => {
  const file = temp('w.nc', WARNINGS);
  const first = JSON.parse(run('analyse', file).stdout);
  const warning = first.er.find((p) => p.w);
  assert.ok(warning, JSON.stringify(first.er));
  const again = JSON.parse(run('analyse', file, '--ignored', warning.key).stdout);
  assert.ok(!again.er.some((p) => p.key === warning.key));
  assert.deepEqual(again.ignored.map((p) => p.key), [warning.key]);

  const block = first.outline.find((b) => b.kind === 'T');
  const closed = JSON.parse(run('analyse', file, '--closed', block.key).stdout);
  assert.deepEqual(closed.closedRanges, [[block.ln, block.end]]);

  const mm = JSON.parse(run('analyse', temp('m.nc', 'T0101\nG0 X10. Z1.\n'), '--unit', 'mm').stdout);
  assert.equal(mm.unit, 'mm');
  const bad = run('analyse', file, '--unit', 'cm');
  assert.equal(bad.status, 2);
});

test('check prints compiler-style lines and a summary, and exits by the worst problem', () => {
  const clean = temp('clean.nc', CLEAN);
  const warn = temp('warn.nc', WARNINGS);
  const critical = temp('critical.nc', CRITICAL);
  const crash = temp('crash.nc', CRASH);
  const settings = temp('s.json', JSON.stringify({ stock: 1, chuck: 1 }));

  const ok = run('check', clean);
  assert.equal(ok.status, 0, ok.stdout + ok.stderr);
  assert.match(ok.stdout, new RegExp(`^${clean}: 0 critical, 0 warnings, 0 notes · \\d+ moves · cycle time \\d+:\\d\\d\\n$`));

  const w = run('check', warn);
  assert.equal(w.status, 0, w.stdout);
  assert.match(w.stdout, new RegExp(`^${warn}:15: warning: No decimal point: Z-1 = Z-0.0001 `, 'm'));
  assert.match(w.stdout, new RegExp(`^${warn}: 0 critical, 1 warning, 0 notes · `, 'm'));

  const c = run('check', '--settings', settings, clean, critical);
  assert.equal(c.status, 1, c.stdout + c.stderr);
  assert.match(c.stdout, new RegExp(`^${critical}:16: critical: Subprogram O9999 not found\\n`, 'm'));
  assert.match(c.stdout, new RegExp(`^${critical}: 1 critical, `, 'm'));
  assert.match(c.stdout, new RegExp(`^${clean}: 0 critical`, 'm'));

  // The same stock and chuck make the long cut a crash; without them it is no problem.
  assert.equal(run('check', crash).status, 0);
  const jaws = run('check', '--settings', settings, crash);
  assert.equal(jaws.status, 1);
  assert.match(jaws.stdout, new RegExp(`^${crash}:13: critical: CRASH: Tool enters the chuck jaws`, 'm'));

  const missing = run('check', clean, path.join(os.tmpdir(), 'no-such-program.nc'));
  assert.equal(missing.status, 2);
  assert.match(missing.stderr, /cannot read .*no-such-program\.nc/);
  assert.match(missing.stdout, /clean\.nc: 0 critical/);

  const json = run('check', '--json', warn, clean);
  const records = json.stdout.trim().split('\n').map((l) => JSON.parse(l));
  assert.deepEqual(records.map((r) => r.file), [warn, clean]);
  assert.ok(Array.isArray(records[0].out) && records[0].out.length > 0);
  assert.equal(run('check').status, 2);
});

// One 102 mm pass at F0.25 mm/rev and 1000 RPM: 24.5 s on the machine.
const METRIC_PASS = '%\nO0001\nG21 G40 G99\nG28 U0. W0.\nT0101\nG97 S1000 M3\nG0 Z2. M8\nX50.\n'
  + 'G1 Z-100. F0.25\nG0 X55.\nZ2.\nG28 U0. W0.\nM30\n%\n';

test('an inch Settings file follows a millimetre program, and says so once per file', () => {
  const program = temp('pass.nc', METRIC_PASS);
  // As a shop keeps it: written for its inch programs, with no word of its unit.
  const inch = { stock: 1, chuck: 1, a: 2.5, b: 6, jg: 1, xm: 25, z0: -130, z1: 25, rr: 394, cd: 12.5, hx: 10, hz: 5 };
  const settings = temp('inch.json', JSON.stringify(inch));
  const r = run('check', '--settings', settings, program);
  assert.equal(r.status, 0, r.stdout + r.stderr);
  assert.equal(r.stderr, `tornavix-cli: ${program}: Settings converted to millimetres\n`);
  assert.match(r.stdout, new RegExp(`^${program}: 0 critical, 0 warnings, 0 notes · \\d+ moves · cycle time 0:\\d\\d\\n$`));

  const a = JSON.parse(run('analyse', '--settings', settings, program).stdout);
  assert.equal(a.settingsNote, 'Settings converted to millimetres');
  assert.equal(a.settings.unit, 'mm');
  assert.equal(a.settings.a, 63.5);
  assert.equal(a.settings.xm, 635);
  assert.ok(Math.abs(a.cycle.cut - 24.48) < 0.05, String(a.cycle.cut));
  // Named as inches, the record converts the same; named as millimetres, it is taken as it is.
  const named = JSON.parse(run('analyse', '--settings', temp('n.json', JSON.stringify({ ...inch, xm: 40, unit: 'in' })), program).stdout);
  assert.equal(named.settings.xm, 1016);
  const mm = JSON.parse(run('analyse', '--settings', temp('m.json', JSON.stringify({ stock: 1, a: 63.5, unit: 'mm' })), program).stdout);
  assert.equal(mm.settingsNote, '');
  assert.equal(mm.settings.a, 63.5);
  assert.equal(mm.settings.rr, 10007.6);
});

test('every example program is checked', () => {
  const files = fs.readdirSync(path.join(root, 'examples')).filter((f) => f.endsWith('.nc')).map(example);
  const r = run('check', ...files);
  assert.ok(r.status === 0 || r.status === 1, r.stderr);
  for (const f of files) assert.match(r.stdout, new RegExp(`^${f}: \\d+ critical`, 'm'));
});

test('the page gets the same moves through the flat arrays, in the one layout', async () => {
  const engine = await enginePromise;
  const { MOVE_FLAGS, moveAt, moveCount } = await import(pathToFileURL(path.join(root, 'page', 'analysis', 'moves.js')));
  // The page's copy of the flag bits is the engine's.
  assert.deepEqual({ ...MOVE_FLAGS }, { ...engine.moveFlags() });
  for (const name of ['ex_full_part.nc', 'ex_roll_both_ends.nc', 'ex_mill_pocket.nc']) {
    const args = { text: fs.readFileSync(example(name), 'utf8') };
    if (name.includes('mill')) args.settings = { type: 'mill' };
    const viaJson = JSON.parse(engine.session.call('analyse', JSON.stringify(args)));
    assert.equal(viaJson.ok, true, viaJson.err);
    const flat = engine.session.analyse(JSON.stringify(args));
    const answer = JSON.parse(flat.json);
    assert.ok(!('out' in answer));
    const { out, ...rest } = viaJson;
    assert.deepEqual(answer, rest, name);
    const a = flat.moves;
    assert.ok(a.pts instanceof Float64Array && a.off instanceof Uint32Array && a.flg instanceof Uint8Array);
    assert.equal(a.pts.buffer === a.off.buffer, false);  // copies, not views into the module's memory
    assert.equal(moveCount(a), out.length, name);
    assert.equal(a.off[0], 0);
    assert.equal(a.off[out.length], a.pts.length / 3);
    out.forEach((m, i) => {
      const f = moveAt(a, i);
      assert.deepEqual([f.ln, f.tn, f.mode, f.side, f.type, f.rest, f.crash, f.pts, f.xt],
        [m.ln, m.tn, m.mode, m.side, m.type, m.rest, m.crash ?? 0, m.pts, m.xt], `${name} move ${i}`);
      assert.equal(f.t0, m.t0 ?? NaN);
      assert.equal(f.t1, m.t1 ?? NaN);
    });
  }
  const bad = engine.session.analyse(JSON.stringify({ text: 5 }));
  assert.deepEqual(JSON.parse(bad.json), { ok: false, err: "'text' must be a text" });
  assert.equal(bad.moves, undefined);
});

test('one analyse input gives the same record through the CLI, the API and the page binding', async () => {
  const engine = await enginePromise;
  const text = fs.readFileSync(example('ex_full_part.nc'), 'utf8');
  const settings = { type: 'lathe', stock: 1, chuck: 1, a: 2.5, b: 4 };
  const mcodes = { 24: 'PART CATCHER' };
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tvx-same-'));
  const file = (name, value) => {
    const f = path.join(dir, name);
    fs.writeFileSync(f, typeof value === 'string' ? value : JSON.stringify(value));
    return f;
  };
  const program = file('part.nc', text);
  const args = { text, settings, mcodes, unit: 'inch' };

  const viaCli = run('analyse', program, '--settings', file('s.json', settings), '--mcodes', file('m.json', mcodes));
  assert.equal(viaCli.status, 0, viaCli.stderr);
  const cli = JSON.parse(viaCli.stdout);
  const api = JSON.parse(engine.session.call('analyse', JSON.stringify(args)));
  assert.equal(api.ok, true, api.err);
  const { ok, out, ...withoutMoves } = api;
  assert.deepEqual(cli, { out, ...withoutMoves });
  const page = JSON.parse(engine.session.analyse(JSON.stringify(args)).json);
  assert.deepEqual(page, { ok, ...withoutMoves });

  // A bad user M-code entry is the same clear error everywhere, and no run is made.
  const bad = { 24: 'PART CATCHER', M9X: 'typo' };
  const err = "'mcodes' holds M9X, not an M number 0-9999";
  const cliBad = run('analyse', program, '--mcodes', file('bad.json', bad));
  assert.equal(cliBad.status, 2);
  assert.ok(cliBad.stderr.includes(err), cliBad.stderr);
  assert.deepEqual(JSON.parse(engine.session.call('analyse', JSON.stringify({ text, mcodes: bad }))), { ok: false, err });
  assert.deepEqual(JSON.parse(engine.session.analyse(JSON.stringify({ text, mcodes: bad })).json), { ok: false, err });
  // interpret reads the user's codes with the same reader.
  assert.deepEqual(JSON.parse(engine.session.call('interpret', JSON.stringify({ text, mcodes: bad }))), { ok: false, err });
});
