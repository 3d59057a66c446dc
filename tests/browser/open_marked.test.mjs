// A program file saved by a Windows editor starts with a UTF-8 byte-order mark; opened in the
// page it must read exactly like the same file without one.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openApp } from './harness.mjs';

let app;
before(async () => {
  app = await openApp();
});
after(async () => app?.close());

const PROGRAM = '%\nO0001 (MARKED)\nT0101\nG0 X1. Z.1\nG1 Z-1. F.01\nM30\n%\n';
const MARKED = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(PROGRAM)]);

async function opened(name) {
  const { page } = app;
  await page.waitForFunction((t) => document.getElementById('toast').textContent === t, `Opened ${name}`);
  const text = await page.locator('#ta').inputValue();
  const kinds = await page.evaluate(() => globalThis.tornavix.state.problems.map((p) => p.kind));
  return { text, kinds };
}

test('Open reads a file with a byte-order mark as the program alone', async () => {
  const { page } = app;
  // The desktop window's Open: the file picker hands over the file.
  await page.evaluate((bytes) => {
    const file = new File([new Uint8Array(bytes)], 'marked.nc', { type: 'text/plain', lastModified: 1 });
    window.showOpenFilePicker = async () => [{ kind: 'file', name: file.name, getFile: async () => file }];
    document.getElementById('toast').textContent = '';
  }, [...MARKED]);
  await page.click('#bOpen');
  let got = await opened('marked.nc');
  assert.equal(got.text, PROGRAM);
  assert.ok(!got.kinds.includes('malformedBlock') && !got.kinds.includes('noPercentStart'), got.kinds.join(' '));

  // A plain browser's Open: the file input.
  await page.evaluate(() => {
    delete window.showOpenFilePicker;
    document.getElementById('toast').textContent = '';
  });
  await page.setInputFiles('#fi', { name: 'again.nc', mimeType: 'text/plain', buffer: MARKED });
  got = await opened('again.nc');
  assert.equal(got.text, PROGRAM);
  assert.ok(!got.kinds.includes('malformedBlock') && !got.kinds.includes('noPercentStart'), got.kinds.join(' '));
});
