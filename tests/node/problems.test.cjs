// The problem list through WebAssembly: the panel record the page draws, the problems alike,
// and a fix with its preview.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const enginePromise = require(path.join(root, 'build', 'wasm', 'wasm', 'tornavix-engine.js'))()
  // A session of its own, as the page makes one: it holds the last analysis between calls.
  .then((m) => Object.assign(m, { session: new m.Session() }));

async function call(name, args) {
  const engine = await enginePromise;
  return JSON.parse(engine.session.call(name, JSON.stringify(args)));
}

const warning = (ln, msg, extra = {}) => ({ ln, msg, w: 1, tc: '', tn: 0, key: `${msg}|L${ln}`, ...extra });
const critical = (ln, msg, extra = {}) => ({ ln, msg, tc: '', tn: 0, key: `${msg}|L${ln}`, ...extra });

test('the panel sorts problems into groups with counts, tips, badges and the crash pill', async () => {
  const active = [
    warning(2, 'F60 is a very slow feed per minute – did you mean feed per revolution (G99)?', { kind: 'feedPerMinSlow' }),
    critical(3, 'CRASH: Tool hits chuck body at Z-5.000', { tc: 'T0101', tn: 1, kind: 'chuckBody' }),
    warning(0, 'Rapids hit the stock: G0 moves go through material', { kind: 'rapidsHitStock' }),
    critical(4, 'Too many moves – stopped', { kind: 'moveCap' }),
  ];
  const r = await call('problemsView', {
    active, ignored: [warning(5, 'Edge not broken: sharp 90° outside corner', { kind: 'edgeNotBroken' })], text: 'A\nB\nC\nD\nE\nF',
    tools: [{ n: 1, name: 'ROUGHER', type: 'OD turn' }], moves: 12,
  });
  assert.equal(r.ok, true, r.err);
  assert.deepEqual(r.counts, { c: 2, w: 1, n: 1 });
  assert.equal(r.crash, 1);
  assert.equal(r.firstCrash, 1, 'the index of the first crash risk in the list');
  assert.equal(r.pill, '⚠ 1 crash risk');
  assert.equal(r.none, '');
  assert.deepEqual(r.groups.map((g) => [g.title, g.count, g.rows.map((x) => x.i)]), [
    ['✖ Critical – crash risks', 2, [1, 3]],
    ['⚠ Warnings', 1, [0]],
    ['💡 Suggestions & notes', 1, [2]],
  ]);
  const crash = r.groups[0].rows[0];
  assert.equal(crash.line, 'Line 4');
  assert.equal(crash.tag, 'T0101 · ROUGHER');
  assert.equal(crash.ignorable, false);
  assert.equal(crash.primary.label, 'Open Stock & Machine');
  assert.equal(r.groups[1].rows[0].ignorable, true);
  assert.equal(r.groups[1].rows[0].primary, null);
  assert.equal(r.groups[2].rows[0].secondary.open, 'stock');
  assert.deepEqual(r.ignored.map((x) => x.text), ['🙈 Line 6: Edge not broken: sharp 90° outside corner']);

  const none = await call('problemsView', { active: [], moves: 1234 });
  assert.equal(none.none, '✔ No problems found · 1234 moves');
  assert.equal(none.pill, '');
  assert.equal(none.firstCrash, -1);
  const three = await call('problemsView', { active: [1, 2, 3].map((n) => critical(n, `CRASH: Tool hits chuck body at Z-${n}.000`, { kind: 'chuckBody' })) });
  assert.equal(three.pill, '⚠ 3 crash risks');
});

test('the list shows 400 rows and says how many more there are', async () => {
  const active = Array.from({ length: 450 }, (_, i) => warning(i, `Cutting with no tool selected (T word) ${i}`, { kind: 'cutWithoutTool' }));
  const r = await call('problemsView', { active });
  assert.equal(r.groups[0].rows.length, 400);
  assert.equal(r.groups[0].count, 450);
  assert.equal(r.more, '… and 50 more');
});

test('ignore all like this takes the same warning with other numbers, never a critical one', async () => {
  const active = [
    warning(1, 'F60 is a very slow feed per minute – did you mean feed per revolution (G99)?', { kind: 'feedPerMinSlow' }),
    warning(4, 'F.15 is a very slow feed per minute – did you mean feed per revolution (G99)?', { kind: 'feedPerMinSlow' }),
    warning(5, 'F.9 is a very high feed per revolution – did you mean feed per minute (G98)?', { kind: 'feedPerRevHigh' }),
    critical(6, 'CRASH: Tool hits chuck body at Z-5.000', { kind: 'chuckBody' }),
  ];
  const like = await call('problemsLike', { active, index: 0 });
  assert.deepEqual(like.indices, [0, 1]);
  assert.deepEqual(like.keys, [active[0].key, active[1].key]);
  assert.deepEqual((await call('problemsLike', { active, index: 3 })).keys, []);
  assert.equal((await call('problemsLike', { active, index: 9 })).ok, false);
});

test('a fix comes back with its edit and the before/after preview', async () => {
  const text = '%\nT0101\nG0 X2.5 Z.1\nG1 Z-1. F.01\nM30\n%';
  const problem = warning(2, 'Approach moves X and Z together (to X2.5000 Z0.1000) – come down Z first, then X on the next line', { kind: 'approachXZ' });
  const r = await call('problemFix', { text, problem });
  assert.equal(r.ok, true, r.err);
  assert.equal(r.changed, true);
  assert.equal(r.title, 'Split into Z, then X');
  assert.equal(r.text, '%\nT0101\nG0 Z.1\nX2.5\nG1 Z-1. F.01\nM30\n%');
  assert.equal(r.line, 2);
  assert.equal(r.preview.summary, '2 lines changed');
  assert.deepEqual(r.preview.before.filter((l) => l.changed).map((l) => l.text), ['G0 X2.5 Z.1']);
  assert.deepEqual(r.preview.after.filter((l) => l.changed).map((l) => [l.n, l.text]), [[3, 'G0 Z.1'], [4, 'X2.5']]);
  // A window action is not run by the engine, and a missing word says so.
  const open = await call('problemFix', { text, problem: warning(0, 'Grind relief? Dips 10°', { kind: 'grindRelief' }) });
  assert.deepEqual([open.changed, open.action.open], [false, 'tools']);
  const gone = await call('problemFix', {
    text,
    problem: warning(3, 'Corner R 0.05 is bigger than this move (0.0325) – check that your control accepts it', {
      kind: 'cornerTooBig', corner: { round: 1, size: 0.05, len: 0.0325, perSide: 0 },
    }),
  });
  assert.deepEqual([gone.changed, gone.msg], [false, 'Could not find the R word on that line']);
  assert.equal((await call('problemFix', { text, problem: { ln: 1 } })).ok, false);
});

const fs = require('node:fs');
const os = require('node:os');
const { spawnSync } = require('node:child_process');

const cli = path.join(root, 'build', 'bin', 'tornavix-cli');
const run = (...args) => spawnSync(cli, args, { encoding: 'utf8' });
function temp(name, text) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'tvx-')), name);
  fs.writeFileSync(file, text);
  return file;
}

test('tornavix-cli fix applies the primary fix of an active problem, and analyse then finds it gone', () => {
  const file = temp('decimal.nc', '%\nT0101\nG1 X5 Z-1 F.01\nM30\n%\n');
  const before = JSON.parse(run('analyse', file).stdout);
  const at = before.er.findIndex((p) => p.msg.startsWith('No decimal point:'));
  assert.ok(at >= 0, JSON.stringify(before.er));
  assert.equal(before.er[at].cat, 'w');
  assert.match(before.er[at].tip, /^Without a decimal point X5 means ten-thousandths of an inch/);

  const r = run('fix', file, '--problem', String(at));
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout, '%\nT0101\nG1 X5. Z-1. F.01\nM30\n%\n');
  assert.equal(r.stderr, '2 decimal points added – ↶ Undo to put them back\n');
  const fixed = temp('fixed.nc', r.stdout);
  const after = JSON.parse(run('analyse', fixed).stdout);
  assert.equal(after.er.some((p) => p.msg.startsWith('No decimal point:')), false);
  assert.equal(after.er.filter((p) => p.cat === 'c').length, 0);
});

test('tornavix-cli fix says why when nothing can be applied', () => {
  const open = temp('open.nc', '%\nM98 P\nM30\n%\n');
  const list = JSON.parse(run('analyse', open).stdout).er;
  const at = list.findIndex((p) => p.msg.startsWith('M98'));
  assert.ok(at >= 0, JSON.stringify(list));
  const r = run('fix', open, '--problem', String(at));
  assert.equal(r.status, 3);
  assert.match(r.stderr, /open\.nc:2: the fix “Open Macros” opens a window of the page; nothing changed/);
  const none = run('fix', open, '--problem', '99');
  assert.equal(none.status, 1);
  assert.match(none.stderr, /--problem 99 is not one of them/);
  assert.equal(run('fix', open).status, 2);
  assert.equal(run('fix', open, '--problem', '1.5').status, 2);
});
