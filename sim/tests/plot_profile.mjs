// Draws the initial stock profile of a settings file to a PNG, to look at its shape:
//   node sim/tests/plot_profile.mjs machine/tests/data/roll_journals.json build/screenshots/profile.png
// The outline is `od` above the axis and its mirror below; the bore `id` is drawn in red.
import { spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const [settingsFile, out = join(root, 'build', 'screenshots', 'profile.png')] = process.argv.slice(2);
const args = ['stock', '--every', '10'];
if (settingsFile) args.push('--settings', settingsFile);
const run = spawnSync(join(root, 'build', 'bin', 'tornavix-cli'), args, { encoding: 'utf8' });
if (run.status !== 0) throw new Error(run.stderr);
const p = JSON.parse(run.stdout);

const W = 1400, H = 420, pad = 40;
const zMin = Math.min(...p.z), zMax = Math.max(...p.z);
const rMax = Math.max(...p.od) * 1.15;
const sx = (W - 2 * pad) / (zMax - zMin);
const sy = Math.min((H - 2 * pad) / (2 * rMax), sx * 4);
const X = (z) => pad + (z - zMin) * sx;
const Y = (r) => H / 2 - r * sy;
const line = (vals, sign) => p.z.map((z, i) => `${X(z).toFixed(2)},${Y(sign * vals[i]).toFixed(2)}`).join(' ');
const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}">
<rect width="100%" height="100%" fill="#fff"/>
<line x1="${pad}" y1="${H / 2}" x2="${W - pad}" y2="${H / 2}" stroke="#999" stroke-dasharray="6 4"/>
<line x1="${X(0)}" y1="${pad / 2}" x2="${X(0)}" y2="${H - pad / 2}" stroke="#1f6feb"/>
<text x="${X(0) + 4}" y="${pad / 2 + 10}" font-size="12" fill="#1f6feb">Z0 (End A)</text>
<polyline points="${line(p.od, 1)}" fill="none" stroke="#111" stroke-width="1.5"/>
<polyline points="${line(p.od, -1)}" fill="none" stroke="#111" stroke-width="1.5"/>
<polyline points="${line(p.id, 1)}" fill="none" stroke="#d1242f" stroke-width="1.2"/>
<polyline points="${line(p.id, -1)}" fill="none" stroke="#d1242f" stroke-width="1.2"/>
<text x="${pad}" y="${H - 8}" font-size="13">${p.count} samples, Δ ${p.spacing.toFixed(6)}, workshifts ${p.ws1} / ${p.ws2}; Z from ${zMin.toFixed(3)} to ${zMax.toFixed(3)}; radial scale ×${(sy / sx).toFixed(2)}</text>
</svg>`;

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
const page = await browser.newPage({ viewport: { width: W, height: H } });
await page.setContent(svg);
mkdirSync(dirname(out), { recursive: true });
await page.screenshot({ path: out });
await browser.close();
console.log(out);
