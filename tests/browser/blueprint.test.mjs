// 📐 Blueprint → Part in the page: a PDF written here with text operators, a picture drawn on
// a canvas and read by the number reader, a damaged PDF, filling a step and inserting the
// program.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { frames, openApp, shots } from './harness.mjs';

let app;
before(async () => { app = await openApp(); });
after(async () => app?.close());

// A one-page PDF (612 × 792) whose text is drawn with Helvetica in WinAnsi: \330 is Ø.
function textPdf(lines) {
  const content = lines.map(([x, y, text]) => `BT /F1 12 Tf ${x} ${y} Td (${text}) Tj ET`).join('\n');
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${Buffer.byteLength(content, 'latin1')} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
  ];
  let pdf = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((o, i) => {
    offsets.push(Buffer.byteLength(pdf, 'latin1'));
    pdf += `${i + 1} 0 obj\n${o}\nendobj\n`;
  });
  const xref = Buffer.byteLength(pdf, 'latin1');
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const off of offsets) pdf += `${String(off).padStart(10, '0')} 00000 n \n`;
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(pdf, 'latin1');
}

async function openDialog() {
  const { page } = app;
  if (await page.locator('#bpdlg').isVisible()) return;
  await page.click('#shopMenu > button');
  await page.click('#bBp');
  await page.waitForSelector('#bpdlg:not([hidden])');
}

const toastText = () => app.page.locator('#toast').textContent();
const rows = () => app.page.evaluate(() => globalThis.tornavix.state.blueprint.rows);

test('the menu entry and the empty dialog', async () => {
  const { page } = app;
  await page.click('#shopMenu > button');
  assert.match(await page.locator('#bBp').innerText(), /📐 Blueprint → Part\s*Import a PDF drawing and lay out the finished part/);
  await page.click('#bBp');
  await page.waitForSelector('#bpdlg:not([hidden])');
  assert.equal(await page.locator('#bpDims').innerText(), 'No drawing loaded yet.');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'bpImp');
  await page.locator('#bpFile').setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hi') });
  assert.equal(await toastText(), 'Please choose a PDF or a picture (JPG / PNG)');
  await page.click('#bpIgn');
  assert.equal(await toastText(), 'Import a drawing first');
  await page.click('#bpGuess');
  assert.equal(await toastText(), 'Import a drawing first');
});

test('a PDF with text: chips and boxes over the text, two clicks fill a step, Insert writes the program', async () => {
  const { page } = app;
  await page.evaluate(() => {
    globalThis.tornavix.editor.replaceText('');
    globalThis.tornavix.state.blueprint = { rows: [], mode: 'cum', show: 1 };
  });
  await openDialog();
  const pdf = textPdf([[100, 700, '\\330 1.500'], [300, 700, 'R.25'], [100, 600, '2.000 TYP'], [400, 100, 'DWG 12-345 REV C']]);
  await page.locator('#bpFile').setInputFiles({ name: 'shaft.pdf', mimeType: 'application/pdf', buffer: pdf });
  await page.waitForSelector('#bpDims .bpchip[data-kind="rad"]', { timeout: 20000 });
  const chips = await page.locator('#bpDims .bpchip').evaluateAll((els) => els.map((e) => [e.dataset.kind, e.dataset.v, e.textContent]));
  assert.deepEqual(chips, [['dia', '1.5', 'Ø1.5'], ['len', '2', '2.'], ['rad', '0.25', 'R.25']]);
  // Each box sits over its text: PDF (x, baseline y) at the view's scale, 2 pixels larger.
  const { scale } = await page.evaluate(() => globalThis.tornavix.blueprint.current().drawing);
  const canvasBox = await page.locator('#bpStage canvas').boundingBox();
  const hit = await page.locator('.bphit[data-kind="rad"]');
  const box = await hit.boundingBox();
  assert.ok(Math.abs(box.x - canvasBox.x - (300 * scale - 2)) < 1.5, `left ${box.x - canvasBox.x} at scale ${scale}`);
  assert.ok(Math.abs(box.y - canvasBox.y - ((792 - 700 - 12) * scale - 2)) < 1.5, `top ${box.y - canvasBox.y}`);
  assert.equal(await hit.getAttribute('title'), 'R.25 – click to use R .25');
  assert.equal(await page.locator('.bphit').count(), 3);
  await page.screenshot({ path: join(shots, 'blueprint-pdf.png') });

  // Two clicks: the diameter makes step 1 and moves on to its distance, the length fills it.
  await page.click('#bpDims .bpchip[data-kind="dia"]');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.f), 'l');
  await page.click('.bphit[data-kind="len"]');
  assert.deepEqual(await rows(), [{ d: '1.5', l: '2.', ft: '', fs: '', bt: '', bs: '' }]);
  assert.equal(await page.locator('#bpSum > div').first().textContent(), 'Finished part: 1 step · largest Ø 1.5 in · length 2. in');
  // The part is drawn dashed on the graph.
  await frames(page, 3);
  assert.deepEqual(await page.evaluate(() => globalThis.tornavix.blueprint.current().overlay), { paths: 2, label: 'Blueprint part' });

  await page.click('#bpIns');
  await page.waitForSelector('#bpdlg', { state: 'hidden' });
  const text = await page.locator('#ta').inputValue();
  assert.equal(text.split('\n')[0], '(BLUEPRINT PART – OD PROFILE)');
  assert.ok(text.includes('\nN100 G0 X1.5\nG1 Z0. F.005\nG1 Z-2.\nN200 G1 X'), text);
  assert.ok(text.endsWith('M30'), text);
  assert.equal(await toastText(), 'G71 roughing + G70 finishing inserted – press ▶ Play to watch it');
});

test('a damaged PDF leaves the table usable', async () => {
  const { page } = app;
  await openDialog();
  await page.locator('#bpFile').setInputFiles({ name: 'bad.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4\nthis is not a pdf') });
  await page.waitForFunction(() => /Could not open this PDF/.test(document.getElementById('bpStage').textContent), null, { timeout: 20000 });
  assert.equal(await page.locator('#bpStage').innerText(),
    'Could not open this PDF. The file may be damaged or password-protected. You can still type the dimensions in on the right.');
  await page.click('#bpAdd');
  const n = (await rows()).length;
  await page.locator(`#bpRows input[data-i="${n - 1}"][data-f="d"]`).fill('3');
  assert.equal((await rows())[n - 1].d, '3');
});

test('a picture is read by the number reader while the window keeps answering', async () => {
  const { page } = app;
  await openDialog();
  // Numbers drawn on a canvas, with a frame line the clean-up must erase.
  const png = await page.evaluate(async () => {
    const c = document.createElement('canvas');
    c.width = 1000;
    c.height = 600;
    const g = c.getContext('2d');
    g.fillStyle = '#fff';
    g.fillRect(0, 0, c.width, c.height);
    g.strokeStyle = '#000';
    g.lineWidth = 3;
    g.strokeRect(20, 20, 960, 560);
    g.fillStyle = '#000';
    g.font = 'bold 44px sans-serif';
    g.fillText('1.500', 150, 200);
    g.fillText('R.25', 600, 200);
    g.fillText('.06X45', 150, 420);
    const blob = await new Promise((r) => c.toBlob(r, 'image/png'));
    return Array.from(new Uint8Array(await blob.arrayBuffer()));
  });
  // The page records the bar's values and the longest gap between its own timer ticks while
  // it reads: a window that keeps answering runs its timers on time.
  await page.evaluate(() => {
    const probe = { values: new Set(), gap: 0, last: performance.now(), started: false };
    globalThis.bpProbe = probe;
    const tick = () => {
      const now = performance.now();
      const reading = !!globalThis.tornavix.blueprint.current().drawing.reading;
      if (reading) {
        probe.started = true;
        probe.gap = Math.max(probe.gap, now - probe.last);
        const bar = document.getElementById('bpProg');
        if (!bar.hidden && bar.value > 0 && bar.value < 1) probe.values.add(Math.round(bar.value * 100));
      }
      probe.last = now;
      if (!probe.started || reading) setTimeout(tick, 5);
      else probe.done = true;
    };
    tick();
  });
  await page.locator('#bpFile').setInputFiles({ name: 'drawn.png', mimeType: 'image/png', buffer: Buffer.from(png) });
  await page.waitForFunction(() => globalThis.bpProbe.done, null, { timeout: 120000 });
  const probe = await page.evaluate(() => ({ seen: [...globalThis.bpProbe.values], gap: globalThis.bpProbe.gap }));
  const seen = new Set(probe.seen);
  const slowest = probe.gap;
  assert.ok(seen.size >= 3, `the progress bar moved through ${[...seen]}`);
  assert.ok(slowest < 1000, `the window stood still for ${slowest} ms`);
  const chips = await page.locator('#bpDims .bpchip').evaluateAll((els) => els.map((e) => e.textContent));
  assert.ok(chips.includes('R.25') || chips.includes('1.5'), `read ${chips} – ${await page.locator('#bpDims').innerText()}`);
  assert.match(await page.locator('#bpDims').innerText(), /These were read like a scan – check each one against the drawing\./);
  assert.ok(await page.locator('.bphit').count() >= 1);
  await page.screenshot({ path: join(shots, 'blueprint-picture.png') });
  // Without Ø the guess explains itself.
  await page.click('#bpGuess');
  assert.match(await toastText(), /^The scanner can’t read the Ø sign/);
});
