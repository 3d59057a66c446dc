// Starts a host of our own on a free port and a headless Debian chromium, for page tests.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const shots = join(root, 'build', 'screenshots');

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

/** Starts the host and the browser; returns { page, url, close }. */
export async function start() {
  const port = await freePort();
  const data = mkdtempSync(join(tmpdir(), 'tornavix-data-'));
  const host = spawn(join(root, 'build', 'bin', 'tornavix'), [], {
    env: { ...process.env, TORNAVIX_NOWINDOW: '1', TORNAVIX_TEST_PORT: String(port), XDG_DATA_HOME: data },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  await new Promise((resolve, reject) => {
    let out = '';
    host.stdout.on('data', (d) => {
      out += d;
      if (out.includes('http://')) resolve();
    });
    host.on('exit', (code) => reject(new Error(`host exited ${code}: ${out}`)));
    setTimeout(() => reject(new Error(`host did not start: ${out}`)), 10000);
  });
  const profile = mkdtempSync(join(tmpdir(), 'tornavix-chromium-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: { width: 1280, height: 800 },
  });
  const page = browser.pages()[0] ?? (await browser.newPage());
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  const url = `http://127.0.0.1:${port}/`;
  return {
    page, url, errors,
    async close() {
      await browser.close();
      host.kill();
      rmSync(profile, { recursive: true, force: true });
      rmSync(data, { recursive: true, force: true });
    },
  };
}
