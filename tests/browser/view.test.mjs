import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openApp, root, shots } from './harness.mjs';

const example = (name) => readFileSync(join(root, 'examples', name), 'utf8');

const SHAFT = `%
O1000 (SHAFT)
G20 G99
N1 (ROUGH OD)
T0101 (ROUGHER CNMG 432)
G96 S500 M3
G0 X2.6 Z.1
X2.3
G1 Z-2. F.012
X2.6
G0 Z.1
X2.1
G1 Z-1.5
X2.4 Z-1.7
G0 X2.6 Z.1
G1 X-.05 Z0 F.008
G0 X10. Z5.
M30
%`;

let app;
before(async () => {
  app = await openApp({ viewport: { width: 1500, height: 950 } });
});
after(async () => app?.close());

// Loads a program with settings over the defaults, fits the view and stands at the end.
async function load(text, settings = {}, { preset, gs = 'cimco' } = {}) {
  await app.page.evaluate(({ text, settings, preset, gs }) => {
    const t = globalThis.tornavix;
    t.state.settings = { ...t.call('settingsRead', {}).settings, ...settings };
    t.state.tools = [];
    t.editor.setEditorText(text);
    t.runAnalysis();
    t.runAnalysis(); // tools the program called are in the table now
    t.state.pb = { i: t.moveCount(), f: 0, play: false, rev: false, cs: -1 };
    t.backplot.viewOptions().gs = gs;
    t.backplot.schemeChanged();
    t.backplot.fit(preset);
  }, { text, settings, preset, gs });
}

const view = () => app.page.evaluate(() => ({ ...globalThis.tornavix.backplot.view }));
const canvasBox = () => app.page.locator('#cv').boundingBox();
const frame = () => app.page.evaluate(() => globalThis.tornavix.backplot.lastFrameInfo());

// Where a path point (radius, z) of a lathe lands in page pixels, in the front view.
async function screenOf(r, z) {
  const box = await canvasBox();
  const v = await view();
  return { x: box.x + box.width / 2 + v.px + z * v.s, y: box.y + box.height / 2 + v.py - r * v.s };
}

test('wheel zoom keeps the point under the pointer', async () => {
  await load(SHAFT, { stock: 1, a: 2.5, b: 3 });
  const box = await canvasBox();
  const px = Math.round(box.x + box.width * 0.3);
  const py = Math.round(box.y + box.height * 0.6);
  const v0 = await view();
  const world = (v) => ({ z: (px - box.x - box.width / 2 - v.px) / v.s, r: -(py - box.y - box.height / 2 - v.py) / v.s });
  const before = world(v0);
  await app.page.mouse.move(px, py);
  await app.page.mouse.wheel(0, -200);
  await app.page.waitForFunction((s) => globalThis.tornavix.backplot.view.s !== s, v0.s);
  const v1 = await view();
  assert.ok(Math.abs(v1.s / v0.s - Math.exp(0.3)) < 1e-9, `zoom factor ${v1.s / v0.s}`);
  const after = world(v1);
  assert.ok(Math.abs(after.z - before.z) < 1e-6 && Math.abs(after.r - before.r) < 1e-6, JSON.stringify({ before, after }));
  // A wheel step beyond ±300 counts as 300.
  await app.page.mouse.wheel(0, 2000);
  await app.page.waitForFunction((s) => globalThis.tornavix.backplot.view.s !== s, v1.s);
  assert.ok(Math.abs((await view()).s / v1.s - Math.exp(-0.45)) < 1e-9);
});

test('drag pans, shift-drag rotates with the pitch held to a quarter turn, double-click is Front', async () => {
  await load(SHAFT, { stock: 1, a: 2.5, b: 3 });
  const box = await canvasBox();
  const { page } = app;
  const v0 = await view();
  await page.mouse.move(box.x + 400, box.y + 300);
  await page.mouse.down();
  await page.mouse.move(box.x + 430, box.y + 320, { steps: 3 });
  await page.mouse.move(box.x + 440, box.y + 325, { steps: 2 });
  await page.mouse.up();
  const v1 = await view();
  assert.ok(Math.abs(v1.px - v0.px - 40) < 1e-6, `pan x ${v1.px - v0.px}`);
  assert.ok(Math.abs(v1.py - v0.py - 25) < 1e-6, `pan y ${v1.py - v0.py}`);
  assert.equal(v1.s, v0.s);

  await page.keyboard.down('Shift');
  await page.mouse.move(box.x + 400, box.y + 100);
  await page.mouse.down();
  await page.mouse.move(box.x + 450, box.y + 700, { steps: 6 });
  await page.mouse.up();
  await page.keyboard.up('Shift');
  const v2 = await view();
  assert.ok(Math.abs(v2.yaw - 0.5) < 1e-9, `yaw ${v2.yaw}`);
  assert.equal(v2.pitch, Math.PI / 2);
  assert.equal(v2.px, v1.px);

  await page.mouse.dblclick(box.x + 300, box.y + 300);
  const v3 = await view();
  assert.equal(v3.yaw, 0);
  assert.equal(v3.pitch, 0);
});

test('touch: two fingers pinch about their midpoint, one finger drags only after 6 pixels', async () => {
  await load(SHAFT, { stock: 1, a: 2.5, b: 3 });
  const v0 = await view();
  const touch = (type, id, x, y) => app.page.evaluate(({ type, id, x, y }) => {
    const cv = document.getElementById('cv');
    const r = cv.getBoundingClientRect();
    cv.dispatchEvent(new PointerEvent(type, { pointerId: id, pointerType: 'touch', isPrimary: id === 1, bubbles: true,
      clientX: r.left + x, clientY: r.top + y, button: 0 }));
  }, { type, id, x, y });
  await touch('pointerdown', 1, 300, 300);
  await touch('pointerdown', 2, 400, 300);
  await touch('pointermove', 2, 500, 300);
  await touch('pointerup', 2, 500, 300);
  await touch('pointerup', 1, 300, 300);
  const v1 = await view();
  assert.ok(Math.abs(v1.s / v0.s - 2) < 1e-9, `pinch ratio ${v1.s / v0.s}`);
  // The point under the first midpoint (350, 300) is now under the new one (400, 300).
  const box = await canvasBox();
  const zOf = (v, x) => (x - box.width / 2 - v.px) / v.s;
  assert.ok(Math.abs(zOf(v1, 400) - zOf(v0, 350)) < 1e-9);

  await touch('pointerdown', 1, 300, 300);
  await touch('pointermove', 1, 304, 300);
  assert.equal((await view()).px, v1.px);
  await touch('pointermove', 1, 310, 300);
  await touch('pointerup', 1, 310, 300);
  assert.ok(Math.abs((await view()).px - v1.px - 10) < 1e-9);
});

test('a click on a move goes to its line; empty space hides the tool; not while playing', async () => {
  await load(SHAFT, { stock: 1, a: 2.5, b: 3 });
  const { page } = app;
  // The first turning pass runs at radius 1.15 from Z0 to Z−2 (line 9, index 8).
  const p = await screenOf(1.15, -1);
  await page.mouse.click(p.x, p.y);
  const hit = await page.evaluate(() => {
    const t = globalThis.tornavix;
    return { line: t.state.selLine, pb: t.state.pb, move: t.moveAt(t.state.pb.i - 1) };
  });
  assert.equal(hit.line, 8);
  assert.equal(hit.move.ln, 8);
  assert.equal(hit.pb.f, 0);
  await page.waitForFunction(() => globalThis.tornavix.backplot.lastFrameInfo().labels.includes('Line 9'));

  const box = await canvasBox();
  await page.mouse.click(box.x + 20, box.y + box.height - 40);
  assert.equal(await page.evaluate(() => globalThis.tornavix.state.selLine), null);
  const hidden = await page.evaluate(() => globalThis.tornavix.backplot.lastFrameInfo());
  assert.ok(!hidden.labels.includes('CNMG'), 'the insert is not drawn while the tool is hidden');

  await page.evaluate(() => { globalThis.tornavix.state.pb.play = true; });
  await page.mouse.click(p.x, p.y);
  assert.equal(await page.locator('#toast').textContent(), '⏸ Pause the simulation first, then click the move you want to go to');
  await page.evaluate(() => { globalThis.tornavix.state.pb.play = false; });
});

test('hover shows the nearest end point in the tip and the strip', async () => {
  await load(SHAFT, { stock: 1, a: 2.5, b: 3 });
  const p = await screenOf(1.15, -2);
  await app.page.mouse.move(p.x + 5, p.y + 4);
  await app.page.waitForFunction(() => !document.getElementById('vtip').hidden);
  assert.match(await app.page.locator('#vtip').textContent(), /^End of line 9\nG1\nX 2\.3000\nZ -2\.0000\nF \.012\nT0101/);
  assert.match(await app.page.locator('#hv').textContent(), /X 2\.3000 {2}Z -2\.0000 · end of line 9 G1/);
  await app.page.mouse.move(5, 5);
});

test('material, insert and options: the drawing follows the switches', async () => {
  await load(SHAFT, { stock: 1, a: 2.5, b: 3 });
  const withMaterial = await frame();
  assert.ok(withMaterial.mat > 0);
  assert.ok(withMaterial.labels.includes('CNMG'), 'the insert code is printed beside the insert');
  await app.page.click('#bOpt');
  await app.page.uncheck('#o_cut');
  assert.equal((await frame()).mat, 0);
  await app.page.check('#o_cut');
  await app.page.click('#bOpt');
  assert.ok(await app.page.locator('#opt').isHidden());
});

test('screenshots: both schemes, a lathe with chuck, jaws, rest and a flipped part, a mill in 3-D', async () => {
  const { page } = app;
  const roll = { stock: 1, chuck: 1, sr: 1, a: 5, b: 30.25, srz: 5, jg: 1.5, jl: 3, jh: 2, cd: 15, stp: '3.875x2, 4.5x3.5',
    z0: -40 };
  await load(example('ex_roll_both_ends.nc'), roll);
  // Stand on End B, part way through its turning.
  await page.evaluate(() => {
    const t = globalThis.tornavix;
    const k = Array.from({ length: t.moveCount() }, (_, i) => t.moveAt(i)).findIndex((m) => m.side === 2 && m.type === 'feed');
    t.state.pb = { i: k + 3, f: 0.5, play: false, rev: false, cs: -1 };
    t.backplot.drawNow();
  });
  await page.waitForFunction(() => !globalThis.tornavix.backplot.lastFrameInfo().flipping);
  await page.evaluate(() => globalThis.tornavix.backplot.drawNow());
  const flipped = await frame();
  assert.equal(flipped.side, 2);
  assert.ok(flipped.labels.includes('END B (flipped)'));
  assert.ok(flipped.labels.includes('CHUCK / JAWS'));
  assert.ok(flipped.labels.some((l) => l.startsWith('STEADY REST')));
  await page.screenshot({ path: join(shots, 'view-lathe-flipped-cimco.png') });

  await load(SHAFT, { stock: 1, chuck: 1, a: 2.5, b: 4, jg: 1 }, { gs: 'mp' });
  await page.evaluate(() => {
    const t = globalThis.tornavix;
    t.state.pb = { i: 8, f: 0.6, play: false, rev: false, cs: -1 };
    t.backplot.drawNow();
  });
  await page.screenshot({ path: join(shots, 'view-lathe-mp-light.png') });
  await page.evaluate(() => { document.documentElement.dataset.theme = 'dark'; });
  await page.screenshot({ path: join(shots, 'view-lathe-mp-dark.png') });
  await page.evaluate(() => {
    globalThis.tornavix.backplot.viewOptions().gs = 'cimco';
    globalThis.tornavix.backplot.schemeChanged();
  });
  await page.screenshot({ path: join(shots, 'view-lathe-cimco-dark.png') });
  await page.evaluate(() => { delete document.documentElement.dataset.theme; });

  await load(example('ex_mill_pocket.nc'), { type: 'mill', stock: 1, a: 4, b: 3, c: 1, hx: 0, hz: 5 }, { preset: '3d' });
  const v = await view();
  assert.equal(v.yaw, -0.6);
  assert.equal(v.pitch, 0.5);
  await page.screenshot({ path: join(shots, 'view-mill-3d.png') });
});

// Opens an example from the menu, as a user does.
async function openExample(key) {
  const { page } = app;
  await page.click('#sampMenu > button');
  await page.click(`#sampList [data-sample=${key}]`);
  await page.waitForFunction(() => globalThis.tornavix.state.analysedText === document.getElementById('ta').value);
}

test('a click on a move inside a roughing cycle stops the playback at that move, not at the end of its line', async () => {
  const { page } = app;
  await openExample('cyc');
  // Line 19 (the G71 line) makes many moves; take a feed move in the middle of them.
  const target = await page.evaluate(() => {
    const t = globalThis.tornavix;
    const mine = [];
    for (let i = 0; i < t.moveCount(); i++) if (t.moveAt(i).ln === 18) mine.push(i);
    const feeds = mine.filter((i) => {
      const m = t.moveAt(i);
      const [a, b] = [m.pts[0], m.pts[m.pts.length - 1]];
      return m.type === 'feed' && Math.hypot(a[0] - b[0], a[2] - b[2]) > 0.3;
    });
    const k = feeds[Math.floor(feeds.length / 2)];
    const m = t.moveAt(k);
    const [a, b] = [m.pts[0], m.pts[m.pts.length - 1]];
    return { k, first: mine[0], last: mine[mine.length - 1], r: (a[0] + b[0]) / 2, z: (a[2] + b[2]) / 2 };
  });
  assert.ok(target.last - target.first > 20, `line 19 makes ${target.last - target.first + 1} moves`);
  const p = await screenOf(target.r, target.z);
  // The graph as it was clicked (the readout under it may change its height afterwards).
  const box = await canvasBox();
  const v = await view();
  await page.mouse.click(p.x, p.y);
  const at = await page.evaluate(() => {
    const t = globalThis.tornavix;
    return { i: t.state.pb.i, f: t.state.pb.f, line: t.state.selLine, move: t.moveAt(t.state.pb.i - 1) };
  });
  assert.equal(at.line, 18);
  assert.equal(at.f, 0);
  assert.equal(at.move.ln, 18);
  // The playback stands at the end of the clicked move: it passes within the click radius.
  assert.ok(at.i - 1 < target.last, `playback at move ${at.i}, the line ends at ${target.last + 1}`);
  const near = at.move.pts.some(([r, , z], n, pts) => {
    if (n === 0) return false;
    const [r0, , z0] = pts[n - 1];
    const sx = (zz) => box.x + box.width / 2 + v.px + zz * v.s;
    const sy = (rr) => box.y + box.height / 2 + v.py - rr * v.s;
    const ax = sx(z0); const ay = sy(r0); const bx = sx(z); const by = sy(r);
    const L = Math.hypot(bx - ax, by - ay) || 1;
    const u = Math.max(0, Math.min(1, ((p.x - ax) * (bx - ax) + (p.y - ay) * (by - ay)) / (L * L)));
    return Math.hypot(ax + u * (bx - ax) - p.x, ay + u * (by - ay) - p.y) <= 10;
  });
  assert.ok(near, `move ${at.i} does not pass the clicked point`);
  await page.screenshot({ path: join(shots, 'view-click-mid-cycle.png') });
});

test('a program opens in its machine\'s view: front on a lathe, 3-D on a mill, also on a tab switch', async () => {
  const { page } = app;
  const angles = async () => { const v = await view(); return [v.yaw, v.pitch]; };
  await openExample('lathe');
  await page.click('#vI');
  assert.deepEqual(await angles(), [-0.6, 0.5]);
  await openExample('face');
  assert.deepEqual(await angles(), [0, 0]);
  await openExample('mill');
  assert.deepEqual(await angles(), [-0.6, 0.5]);
  // Back to a lathe tab turned in 3-D: the tab shows in front again, fitted.
  await page.click('#vF');
  await page.click('#ptabs .ptab:first-child');
  await page.click('#vI');
  const lathe = await page.evaluate(() => globalThis.tornavix.tabs.findIndex((t) => t.name === 'Facing'));
  await page.click(`#ptabs .ptab[data-i="${lathe}"]`);
  assert.deepEqual(await angles(), [0, 0]);
  const mill = await page.evaluate(() => globalThis.tornavix.tabs.findIndex((t) => t.name === 'Mill contour'));
  await page.click(`#ptabs .ptab[data-i="${mill}"]`);
  assert.deepEqual(await angles(), [-0.6, 0.5]);
  // Opening a file does the same.
  await page.click('#vF');
  await page.evaluate(() => globalThis.tornavix.openFile(new File(['G20\nG0 X2. Z.1\nG1 Z-1. F.01\n'], 'turn.nc')));
  await page.waitForFunction(() => globalThis.tornavix.state.settings && document.getElementById('pname').value === 'turn.nc');
  assert.deepEqual(await angles(), [-0.6, 0.5], 'a file opened in the mill tab keeps its mill view');
});

test('the strip shows the marked line in the editor\'s colours; a line cut on the other end says so', async () => {
  const { page } = app;
  await openExample('full');
  await page.evaluate(() => globalThis.tornavix.jumpToLine(12));
  // The strip is drawn with the next frame.
  await page.waitForFunction(() => document.querySelector('#hv code'));
  const strip = await page.evaluate(() => {
    const code = document.querySelector('#hv code');
    return { es: document.getElementById('hv').dataset.es, cls: code.className, color: getComputedStyle(code).color,
      html: code.innerHTML };
  });
  assert.equal(strip.es, 'cimco');
  assert.equal(strip.cls, 'lm1');              // line 13 is G01 Z0. F.008: a feed line
  assert.equal(strip.color, 'rgb(0, 168, 0)'); // the editor's feed green
  assert.match(strip.html, /<span class=/);
  // A line of End B, marked while End A is shown.
  const lineB = await page.evaluate(() => {
    const t = globalThis.tornavix;
    for (let i = 0; i < t.moveCount(); i++) if (t.moveAt(i).side === 2 && t.moveAt(i).type === 'feed') return t.moveAt(i).ln;
    return -1;
  });
  assert.ok(lineB > 0);
  await page.evaluate((ln) => {
    const t = globalThis.tornavix;
    t.state.pb = { i: 1, f: 0, play: false, rev: false, cs: -1 };
    t.editor.markLine(ln);
    t.backplot.drawNow();
  }, lineB);
  const labels = (await frame()).labels;
  assert.ok(labels.some((l) => l.startsWith(`Line ${lineB + 1}`) && l.endsWith('(cut on the other end – End B)')), labels.join(' | '));
  await page.screenshot({ path: join(shots, 'view-strip-other-end.png') });
});
