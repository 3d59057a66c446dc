// Builds the one self-contained page: mark-up, style, the bundled script modules and the
// WebAssembly engine, all inlined into a single HTML file.
//   node page/build.mjs --engine build/wasm/wasm/tornavix-engine.js --out build/page/index.html
import { build } from 'esbuild';
import { mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const pageDir = dirname(fileURLToPath(import.meta.url));
const root = dirname(pageDir);

function arg(name) {
  const at = process.argv.indexOf(name);
  if (at < 0 || at + 1 >= process.argv.length) throw new Error(`missing ${name}`);
  return process.argv[at + 1];
}

// Every file below page/ with this ending, in path order, so builds are reproducible.
function filesEnding(ending, skip) {
  const out = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir).sort()) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (name.endsWith(ending) && !skip.includes(path)) out.push(path);
    }
  };
  walk(pageDir);
  return out;
}

// Script text inside <script> must not close the element early.
const scriptSafe = (js) => js.replace(/<\/(script)/gi, '<\\/$1');

const version = readFileSync(join(root, 'VERSION'), 'utf8').trim();
if (!/^[0-9.]+$/.test(version)) throw new Error(`VERSION must be numbers and dots, not "${version}"`);

const shell = join(pageDir, 'index.html');
const css = [join(pageDir, 'style.css'), ...filesEnding('.css', [join(pageDir, 'style.css')])]
  .map((f) => `/* ${relative(pageDir, f)} */\n${readFileSync(f, 'utf8')}`).join('\n');
// Dialog mark-up lives beside the code of its subsystem (page/<group>/*.html).
const dialogs = filesEnding('.html', [shell]).map((f) => readFileSync(f, 'utf8')).join('\n');

const bundle = await build({
  entryPoints: [join(pageDir, 'main.js')],
  bundle: true,
  format: 'iife',
  target: 'chrome100',
  minify: !process.env.TORNAVIX_PAGE_PLAIN,
  legalComments: 'none',
  // Example programs are plain files under examples/, read by the tests too.
  loader: { '.nc': 'text' },
  // Where feedback is sent: configuration of this build (none by default).
  define: { TORNAVIX_BUILT_FEEDBACK_URL: JSON.stringify(process.env.TORNAVIX_FEEDBACK_URL ?? '') },
  write: false,
});
const engine = readFileSync(arg('--engine'), 'utf8');

let html = readFileSync(shell, 'utf8');
const fill = (marker, text) => {
  if (!html.includes(marker)) throw new Error(`page/index.html lacks ${marker}`);
  html = html.replace(marker, () => text);
};
fill('@VERSION@', version);
fill('<!--@STYLE-->', `<style>\n${css}</style>`);
fill('<!--@DIALOGS-->', dialogs);
fill('<!--@SCRIPTS-->',
  `<script>${scriptSafe(engine)}</script>\n<script>${scriptSafe(bundle.outputFiles[0].text)}</script>`);

const out = arg('--out');
mkdirSync(dirname(out), { recursive: true });
writeFileSync(out, html);
console.log(`page: ${relative(process.cwd(), out)} ${(html.length / 1024).toFixed(0)} KiB, version ${version}`);
