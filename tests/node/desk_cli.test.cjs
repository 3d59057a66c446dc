// tornavix-cli desk: the graphics name and help, the folder rule, the report's log and the
// About view as the command prints them; exit 2 with one line on stderr for bad arguments and
// unreadable files.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const cli = path.join(root, 'build', 'bin', 'tornavix-cli');
const run = (args, input) => spawnSync(cli, ['desk', ...args], { encoding: 'utf8', input });
const json = (args, input) => {
  const r = run(args, input);
  assert.equal(r.status, 0, r.stderr);
  return JSON.parse(r.stdout);
};
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tornavix-desk-'));
const file = (name, text) => {
  const p = path.join(dir, name);
  fs.writeFileSync(p, text);
  return p;
};

test('desk gpu: a software renderer keeps its whole name, ANGLE texts are cut to the card', () => {
  assert.equal(run(['gpu', 'llvmpipe (LLVM 15.0.6, 256 bits)']).stdout,
    '{"name":"llvmpipe (LLVM 15.0.6, 256 bits)","software":1}\n');
  assert.deepEqual(json(['gpu', 'ANGLE (NVIDIA, NVIDIA GeForce RTX 3060 (0x00002504) Direct3D11 vs_5_0 ps_5_0, D3D11)']),
    { name: 'NVIDIA GeForce RTX 3060', software: 0 });
  assert.deepEqual(json(['gpu', 'Google SwiftShader']), { name: 'SwiftShader (software)', software: 1 });
});

test('desk folders: app 1.4 and newer by the version rule', () => {
  assert.equal(run(['folders', '10.0']).stdout, '{"open":1}\n');
  for (const [app, open] of [['1.3', 0], ['1.4', 1], ['1.9', 1], ['1.10', 1], ['1.99', 1], ['2.0', 1], ['', 0]]) {
    assert.equal(json(['folders', app]).open, open, app);
  }
});

test('desk steps: buttons in order and the settings address per place', () => {
  const cases = [
    [['--where', 'desktop', '--force', '0'], ['fix', 'winupdate'], '', 3],
    [['--where', 'desktop', '--force', '1'], ['winupdate'], '', 4],
    [['--where', 'desktop'], [], '', 2],
    [['--where', 'firefox', '--windows'], ['winupdate'], '', 5],
    [['--where', 'safari'], [], '', 1],
    [['--where', 'edge', '--windows'], ['copy', 'winupdate'], 'edge://settings/system', 4],
    [['--where', 'opera'], ['copy'], 'opera://settings/system', 4],
    [['--where', 'other'], ['copy'], 'chrome://settings/system', 4],
  ];
  for (const [args, buttons, address, steps] of cases) {
    const r = run(['steps', ...args]);
    assert.equal(r.status, 0, r.stderr);
    // Members in the documented order.
    assert.match(r.stdout, /^\{"steps":\[.*\],"buttons":\[.*\],"address":".*"\}\n$/);
    const out = JSON.parse(r.stdout);
    assert.deepEqual(out.buttons, buttons, args.join(' '));
    assert.equal(out.address, address, args.join(' '));
    assert.equal(out.steps.length, steps, args.join(' '));
  }
  assert.equal(json(['steps', '--where', 'desktop', '--force', '0']).steps[0],
    'Click <b>⚡ Turn on and restart Tornavix</b> – Tornavix closes and opens again by itself in a few seconds (your programs are kept).');
});

test('desk log: the host log in the 12-hour form, the last 20 lines', () => {
  const lines = [];
  for (let i = 0; i < 25; i++) lines.push(`2026-03-07 ${String(i % 24).padStart(2, '0')}:05:09  line ${i}`);
  const out = json(['log', file('log.txt', `${lines.join('\r\n')}\r\n`)]).log.split('\n');
  assert.equal(out.length, 20);
  assert.equal(out[0], '03/07/2026 5:05:09 AM  line 5');
  assert.equal(out[7], '03/07/2026 12:05:09 PM  line 12');
  assert.equal(out[19], '03/07/2026 12:05:09 AM  line 24');
  assert.deepEqual(json(['log', '-'], ''), { log: '(empty)' });
});

const LOG = [
  { version: '3.62', date: 'March 2026', lines: ['Graphics check', 'About box search'] },
  { version: '3.61', date: 'March 2026', lines: ['Feedback pictures'] },
  { version: '3.60', date: 'February 2026', lines: ['Jaw drawing fix'] },
  { version: '3.59', date: 'February 2026', lines: ['Tool table', 'Jaw colours'] },
  { version: '3.58', date: 'February 2026', lines: ['Faster backplot'] },
  { version: '3.57', date: 'January 2026', lines: ['Thread cycles'] },
  { version: '3.50', date: '', lines: ['First release', 'G71 roughing'] },
];

test('desk about: latest three, earlier groups by date, and the search', () => {
  const log = file('changelog.json', JSON.stringify(LOG));
  const view = json(['about', log]);
  assert.deepEqual(view.latest.map((v) => v.version), ['3.62', '3.61', '3.60']);
  assert.deepEqual(view.earlier.map((g) => g.title), [
    'February 2026 · v3.58 – v3.59 · 3 changes', 'January 2026 · v3.57 · 1 change', 'Earlier · v3.50 · 2 changes']);
  assert.deepEqual(json(['about', log, '--search', 'jaw']), {
    heading: '2 matching changes',
    versions: [
      { version: '3.60', date: 'February 2026', lines: ['Jaw drawing fix'] },
      { version: '3.59', date: 'February 2026', lines: ['Jaw colours'] },
    ],
  });
  assert.equal(json(['about', log, '--search', 'v3.5']).heading, '6 matching changes');
  assert.deepEqual(json(['about', log, '--search', 'spindle']), { heading: 'No changes mention that.', versions: [] });
  // The page's own change log reads.
  const page = json(['about', path.join(root, 'page', 'changelog.json')]);
  assert.ok(page.latest.length > 0);
});

test('desk: bad arguments and unreadable files exit 2 with one line on stderr', () => {
  const cases = [
    [[]],
    [['nope']],
    [['gpu']],
    [['steps']],
    [['steps', '--where', 'netscape']],
    [['steps', '--where', 'desktop', '--force', '2']],
    [['folders']],
    [['log', path.join(dir, 'missing.txt')]],
    [['about', path.join(dir, 'missing.json')]],
    [['about', file('bad.json', '{"version":')]],
    [['about', file('notalist.json', '{"version":"1"}')]],
    [['about', file('badlines.json', '[{"version":"1","lines":"x"}]')]],
  ];
  for (const [args] of cases) {
    const r = run(args);
    assert.equal(r.status, 2, `${args.join(' ')}: ${r.stdout}`);
    assert.equal(r.stdout, '');
    assert.equal(r.stderr.trim().split('\n').length, 1, `${args.join(' ')}: ${r.stderr}`);
    assert.match(r.stderr, /^tornavix-cli: /);
  }
});
