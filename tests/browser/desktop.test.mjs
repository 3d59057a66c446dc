// The page in the desktop app: its placement reports reach the host, and the library
// files load in the browser from the host's compressed copies.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openApp } from './harness.mjs';

let app;
before(async () => {
  app = await openApp();
});
after(async () => app?.close());

test('the page reports its placement to the host, which keeps it in window.json', async () => {
  const file = join(app.data, 'window.json');
  const deadline = Date.now() + 10000;
  while (!existsSync(file) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  const outer = await app.page.evaluate(() => ({
    X: screenX, Y: screenY, W: outerWidth, H: outerHeight,
    Max: outerWidth >= screen.availWidth - 2 && outerHeight >= screen.availHeight - 2,
  }));
  assert.equal(readFileSync(file, 'utf8'), JSON.stringify(outer));
});

test('a maximized window reports the size it returns to', async () => {
  const reports = await app.page.evaluate(() => {
    const set = (o, name, value) => Object.defineProperty(o, name, { get: () => value, configurable: true });
    const place = (x, y, w, h) => { set(window, 'screenX', x); set(window, 'screenY', y); set(window, 'outerWidth', w); set(window, 'outerHeight', h); };
    set(screen, 'availWidth', 1920);
    set(screen, 'availHeight', 1040);
    const out = [];
    place(100, 50, 1200, 800);
    out.push(globalThis.tornavix.placementReport());
    place(-8, -8, 1936, 1056);
    out.push(globalThis.tornavix.placementReport());
    place(0, 0, 1918, 1038);
    out.push(globalThis.tornavix.placementReport());
    return out;
  });
  assert.deepEqual(reports, [
    '{"X":100,"Y":50,"W":1200,"H":800,"Max":false}',
    '{"X":100,"Y":50,"W":1200,"H":800,"Max":true}',
    '{"X":100,"Y":50,"W":1200,"H":800,"Max":true}',
  ]);
});

test('PDF.js and Tesseract.js load from the host', async () => {
  const found = await app.page.evaluate(async () => {
    const pdf = await import('/lib/pdfjs/pdf.min.mjs');
    const tess = await import('/lib/tess/tesseract.esm.min.js');
    const model = await fetch('/lib/tess/eng.traineddata.gz').then((r) => r.arrayBuffer());
    return { pdf: pdf.version, createWorker: typeof tess.default.createWorker, model: model.byteLength };
  });
  assert.deepEqual(found, { pdf: '4.10.38', createWorker: 'function', model: 2952873 });
  assert.deepEqual(app.errors, []);
});
