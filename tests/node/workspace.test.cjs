// The workspace rules through the WebAssembly API, and the example programs the page ships.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const enginePromise = require(path.join(root, 'build', 'wasm', 'wasm', 'tornavix-engine.js'))()
  // A session of its own, as the page makes one: it holds the last analysis between calls.
  .then((m) => Object.assign(m, { session: new m.Session() }));

async function call(name, args) {
  const engine = await enginePromise;
  return JSON.parse(engine.session.call(name, JSON.stringify(args)));
}

// The keys the page's Examples menu uses, with the file each one loads.
const examples = {
  full: 'ex_full_part.nc', roll: 'ex_roll_both_ends.nc', tap: 'ex_drill_tap.nc', npt: 'ex_npt_bore_thread.nc',
  face: 'ex_facing.nc', lathe: 'ex_turning_basics.nc', cyc: 'ex_shaft_cycle.nc', groove: 'ex_grooving.nc',
  bore: 'ex_bushing_bore.nc', mill: 'ex_mill_pocket.nc',
};

test('every example opens unchanged, has a set-up, and calls only tools it names', async () => {
  const page = fs.readFileSync(path.join(root, 'page', 'workspace', 'examples.js'), 'utf8');
  for (const [key, file] of Object.entries(examples)) {
    assert.ok(page.includes(`examples/${file}`), `${key} is in the menu`);
    const text = fs.readFileSync(path.join(root, 'examples', file), 'utf8');
    const opened = await call('fileText', { text });
    assert.equal(opened.refusal, '', file);
    assert.equal(opened.text, text, `${file} is already upper case with LF line ends`);
    const setup = await call('exampleSetup', { key });
    assert.equal(setup.ok, true, key);
    assert.equal(setup.S.type, key === 'mill' ? 'mill' : 'lathe');
    const named = (await call('toolsFromComments', { tools: [], text, unit: 'inch' })).tools ?? [];
    const used = (await call('programTools', { text, tools: named })).keys ?? [];
    assert.ok(used.length > 0, `${file} calls tools`);
  }
});

test('the record read at start: a broken record, an old one and the marker list', async () => {
  const broken = await call('workspaceRead', { record: '{"v":4,', markers: [] });
  assert.equal(broken.status, 'broken');
  assert.equal(broken.start, 'first');
  const old = await call('workspaceRead', { record: JSON.stringify({ v: 2, S: { mx: 4000 }, SFP: { a: 1 } }), markers: [] });
  assert.equal(old.record.S.mx, 1300);
  assert.equal(old.record.SFP, undefined);
  assert.deepEqual(old.done, ['gcbp_fs18', 'gcbp_fs17', 'gcbp_z130', 'gcbp_d3364', 'gcbp_spd4', 'gcbp_mig315']);
  const built = await call('workspaceBuild', { live: { tabs: [{ name: 'A', text: 'G0', saved: '', id: 4, HS: [] }], TI: 0 } });
  assert.deepEqual(built.record, { v: 4, tabs: [{ name: 'A', text: 'G0', saved: '' }], TI: 0 });
  assert.equal((await call('copyFileName', { name: 'a.nc', n: 200 })).ok, false);
});
