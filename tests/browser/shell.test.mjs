import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openApp, shots } from './harness.mjs';

let app;
before(async () => {
  app = await openApp();
});
after(async () => app?.close());

test('the desktop page loads the engine and carries the desktop flag', async () => {
  const { page } = app;
  assert.equal(await page.evaluate(() => window.TORNAVIX_DESKTOP), 1);
  assert.deepEqual(await page.evaluate(() => globalThis.tornavix.call('programNumber', { value: -0.5 })),
    { ok: true, text: '-.5' });
  for (const id of ['ta', 'crash', 'eta', 'hsplit', 'vp', 'cv', 'toast', 'askdlg']) {
    assert.equal(await page.locator(`#${id}`).count(), 1, id);
  }
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: join(shots, 'shell.png') });
  assert.deepEqual(app.errors, []);
});

test('a toast shows its text over the topmost open dialog', async () => {
  const { page } = app;
  await page.evaluate(() => globalThis.tornavix.toast('Saved', 500));
  assert.equal(await page.locator('#toast').textContent(), 'Saved');
  assert.ok(await page.locator('#toast.show').isVisible());
  await page.waitForFunction(() => !document.querySelector('#toast').classList.contains('show'));
  // With the question dialog open, the toast moves into it so it is never hidden behind.
  await page.evaluate(() => { globalThis.pending = globalThis.tornavix.ask('Delete?', 'Really', { ok: 'Delete', danger: true }); });
  await page.evaluate(() => globalThis.tornavix.toast('Over the dialog'));
  assert.equal(await page.evaluate(() => document.getElementById('toast').parentElement.id), 'askdlg');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => globalThis.pending), false);
});

test('the question dialog answers yes only for its OK button', async () => {
  const { page } = app;
  const cases = [
    { act: '#askOk', want: true },
    { act: '#askNo', want: false },
    { act: '.dlgx', want: false },
    { act: 'Escape', want: false },
  ];
  for (const { act, want } of cases) {
    await page.evaluate(() => { globalThis.pending = globalThis.tornavix.ask('Clear all?', 'Every line goes.', { ok: 'Clear', danger: true }); });
    assert.equal(await page.locator('#askOk').textContent(), 'Clear');
    assert.match(await page.locator('#askOk').getAttribute('class'), /danger/);
    if (act === 'Escape') await page.keyboard.press('Escape');
    else await page.click(`#askdlg ${act}`);
    assert.equal(await page.evaluate(() => globalThis.pending), want, act);
    assert.equal(await page.locator('#askdlg').isHidden(), true, act);
  }
});

test('the text prompt answers the text on Enter and nothing when closed', async () => {
  const { page } = app;
  await page.evaluate(() => { globalThis.pending = globalThis.tornavix.askText('Name', 'Program name', { value: 'O1000' }); });
  await page.fill('#askI', 'SHAFT');
  await page.press('#askI', 'Enter');
  assert.equal(await page.evaluate(() => globalThis.pending), 'SHAFT');
  await page.evaluate(() => { globalThis.pending = globalThis.tornavix.askText('Name', 'Program name'); });
  await page.click('#askdlg .dlgx');
  assert.equal(await page.evaluate(() => globalThis.pending), null);
});

test('menus open one at a time, keep data-keep rows open, and stay inside the window', async () => {
  const { page } = app;
  await page.evaluate(() => {
    const make = (id, left) => {
      const m = document.createElement('div');
      m.className = 'menu';
      m.id = id;
      m.style.cssText = `position:fixed;top:40px;left:${left}px`;
      m.innerHTML = '<button>Menu</button><div class="mlist" hidden><button class="a">Item</button>'
        + '<label data-keep><input type="checkbox"> Keep</label>'
        + '<button>A much longer item that needs room</button></div>';
      document.body.appendChild(m);
    };
    make('m1', 10);
    make('m2', 1250);
  });
  await page.click('#m1 > button');
  assert.ok(await page.locator('#m1 .mlist').isVisible());
  await page.click('#m2 > button');
  assert.ok(await page.locator('#m1 .mlist').isHidden());
  const box = await page.locator('#m2 .mlist').boundingBox();
  assert.ok(box.x + box.width <= 1280 - 8 + 0.5, `right edge ${box.x + box.width}`);
  await page.click('#m2 [data-keep]');
  assert.ok(await page.locator('#m2 .mlist').isVisible());
  await page.click('#m2 .a');
  assert.ok(await page.locator('#m2 .mlist').isHidden());
  await page.click('#m1 > button');
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#m1 .mlist').isHidden());
  await page.click('#m1 > button');
  await page.mouse.click(600, 600);
  assert.ok(await page.locator('#m1 .mlist').isHidden());
});

test('mark-up escaping covers &, < and "', async () => {
  assert.equal(await app.page.evaluate(() => globalThis.tornavix.esc('a<b & "c">')), 'a&lt;b &amp; &quot;c&quot;>');
});
