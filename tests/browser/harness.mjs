// Starts a host of our own on a free port and a headless Debian chromium, for page tests.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const shots = join(root, 'build', 'screenshots');
export const hostBin = join(root, 'build', 'bin', 'tornavix');

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

/**
 * Runs the host executable with its data under a fresh XDG_DATA_HOME; `env` adds to or
 * overrides the environment (the default serves without a window and looks for updates at a
 * closed local port). Resolves once it serves (`bin` runs another copy of the executable); returns { port, url, xdg, data, proc, output(), exited, stop() }.
 */
export async function startHost({ port, env = {}, waitForServer = true, bin = hostBin } = {}) {
  port ??= await freePort();
  const xdg = mkdtempSync(join(tmpdir(), 'tornavix-data-'));
  const proc = spawn(bin, [], {
    // The page asks for updates at start; tests never reach the real web site.
    env: {
      ...process.env, TORNAVIX_NOWINDOW: '1', TORNAVIX_TEST_PORT: String(port), XDG_DATA_HOME: xdg,
      TORNAVIX_SITE_URL: 'http://127.0.0.1:9', ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  proc.stdout.on('data', (d) => { out += d; });
  proc.stderr.on('data', (d) => { out += d; });
  const exited = new Promise((resolve) => proc.on('exit', (code) => resolve(code)));
  if (waitForServer) {
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`host did not start: ${out}`)), 10000);
      proc.stdout.on('data', () => {
        if (out.includes('http://')) { clearTimeout(timer); resolve(); }
      });
      exited.then((code) => { clearTimeout(timer); reject(new Error(`host exited ${code}: ${out}`)); });
    });
  }
  return {
    port, xdg, proc, exited,
    url: `http://127.0.0.1:${port}/`,
    data: join(xdg, 'Tornavix'),
    output: () => out,
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) {
        proc.kill();
        await exited;
      }
      rmSync(xdg, { recursive: true, force: true });
    },
  };
}

/** An init script for a browser context: "Don't show this again" of the graphics message is
 *  stored before the page runs (headless chromium draws in software). */
export function quietGraphics() {
  try {
    if (!localStorage.getItem('gcbp_gpuNo')) localStorage.setItem('gcbp_gpuNo', '1');
  } catch {
    // about:blank has no storage.
  }
}

/** `start()` with the page open and its engine ready, without the start-up note about unsaved
 *  tabs (it comes 2.5 s after start, over the tests' own messages), and the screenshot folder.
 *  The options are start()'s. */
export async function openApp(options = {}) {
  const app = await start(options);
  await app.page.goto(app.url);
  await app.page.evaluate(() => globalThis.tornavix.engineReady);
  await app.page.evaluate(() => sessionStorage.setItem('gcbp_dirtyNote', '1'));
  mkdirSync(shots, { recursive: true });
  return app;
}

/** Starts the host (`env` adds to its environment, `bin` runs another copy) and the
 *  browser (`viewport` replaces its default window size); returns
 *  { page, url, data, host, errors, close }. Headless chromium draws in software, so the
 *  graphics check would open its dialog 4 s into every test: unless `gpuCheck` is set, every
 *  page starts with "Don't show this again" stored. */
export async function start({ env, bin, viewport = { width: 1280, height: 800 }, gpuCheck = false } = {}) {
  const host = await startHost({ env, bin });
  const profile = mkdtempSync(join(tmpdir(), 'tornavix-chromium-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport,
  });
  if (!gpuCheck) {
    await browser.addInitScript(quietGraphics);
  }
  const page = browser.pages()[0] ?? (await browser.newPage());
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  return {
    page, url: host.url, data: host.data, host, errors,
    async close() {
      await browser.close();
      await host.stop();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Waits on the page instead of on the clock.

/** How many analysis cycles the page has finished. */
export const analysisRuns = (page) => page.evaluate(() => globalThis.tornavix.state.analysisRuns);

/** Waits until an analysis cycle after the first `runs` has finished on the text the page
 *  holds now (e.g. the one the typing pause starts). */
export function analysedAfter(page, runs) {
  return page.waitForFunction((n) => {
    const { state } = globalThis.tornavix;
    return state.analysisRuns > n && state.analysedText === state.text;
  }, runs);
}

/** Waits until the page has drawn `count` more animation frames. */
export function frames(page, count = 2) {
  return page.evaluate((n) => new Promise((resolve) => {
    const next = (left) => (left ? requestAnimationFrame(() => next(left - 1)) : resolve());
    next(n);
  }), count);
}
