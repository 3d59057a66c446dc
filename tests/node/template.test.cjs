// Program templates through tornavix-cli template and through the WebAssembly binding: the
// hand-written .xlsx fixture (zipped here from its parts, deflated as spreadsheet programs do),
// the built-ins, Open, saved lines, export then import, macro picks and broken files.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const JSZip = require('jszip');

const root = path.join(__dirname, '..', '..');
const cli = path.join(root, 'build', 'bin', 'tornavix-cli');
const fixtureDir = path.join(root, 'tests', 'fixtures', 'templates', 'handwritten');
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tornavix-template-'));
const run = (...args) => spawnSync(cli, ['template', ...args], { encoding: 'utf8' });

function file(name, value) {
  const p = path.join(dir, name);
  fs.writeFileSync(p, typeof value === 'string' || Buffer.isBuffer(value) ? value : JSON.stringify(value));
  return p;
}

function ok(r) {
  assert.equal(r.status, 0, r.stderr);
  return JSON.parse(r.stdout);
}

function fixtureParts(change = () => {}) {
  const parts = {};
  const walk = (d) => {
    for (const name of fs.readdirSync(d)) {
      const p = path.join(d, name);
      if (fs.statSync(p).isDirectory()) walk(p);
      else parts[path.relative(fixtureDir, p).split(path.sep).join('/')] = fs.readFileSync(p, 'utf8');
    }
  };
  walk(fixtureDir);
  change(parts);
  return parts;
}

async function xlsx(name, parts) {
  const zip = new JSZip();
  for (const [p, text] of Object.entries(parts)) zip.file(p, text);
  return file(name, await zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' }));
}

const programs = (key) => ok(run('read', `builtin:${key}`)).types;

test('list names the three built-ins', () => {
  const { books } = ok(run('list'));
  assert.deepEqual(books.map((b) => [b.key, b.title, b.input]), [
    ['cbore2', 'Counterbore (TL40 XL C\'BORE)', 'FILL IN'],
    ['bfb2', 'Bore for bearings (TL40 XL BFB)', 'FILL IN'],
    ['sem2', 'Semi-finish journals (TL40 XL SEMI)', 'FILLIN'],
  ]);
  assert.deepEqual(books[0].types, ['TURN & C\'BORE OFF O.D.', 'TURN & C\'BORE OFF I.D.-2 FLIP', 'FACE & C\'BORE ONLY', 'SPOT & C\'BORE']);
  assert.deepEqual(books[1].types, ['TURN & BFB OFF O.D.', 'TURN & BFB OFF I.D.', 'TURN & BFB RECESSED', 'BFB ONLY']);
  assert.deepEqual(books[2].types, ['SEMI 1 STEP', 'SEMI 2 STEP', 'SEMI 3 STEP', 'SEMI 4 STEP']);
});

test('every program type of every built-in builds without a formula error', () => {
  for (const key of ['cbore2', 'bfb2', 'sem2']) {
    for (const type of programs(key)) {
      const r = ok(run('run', `builtin:${key}`, '--type', type));
      assert.equal(r.errors, 0, `${key} ${type}: ${r.text}`);
      assert.match(r.text, /^%\nO\d{4} /, `${key} ${type}`);
      assert.match(r.text, /\nM30\n/, `${key} ${type}`);
      assert.match(r.text, /\n%$/, `${key} ${type}`);
    }
  }
});

test('the hand-written workbook reads, fills in and runs', async () => {
  const book = await xlsx('Hand_Written.xlsx', fixtureParts());
  const read = ok(run('read', book));
  assert.equal(read.key, 'x_hand_written_xlsx');
  assert.equal(read.message, 'Imported Hand_Written.xlsx – 2 program types');
  assert.equal(read.warning, undefined);
  assert.equal(read.input, 'FILL IN');
  assert.deepEqual(read.types, ['PROG A', 'Prog B']);
  assert.equal(read.book.title, 'Hand Written');
  assert.deepEqual(read.book.names, { JWELD: '\'FILL IN\'!$E$30:$E$31' });

  // The first program type by default; the stored values; inputs laid over them.
  let r = ok(run('run', book));
  assert.deepEqual(r, { type: 'PROG A', text: '%\nO0001\nX10.250\nX7.250\n(USED )\n\n0.15\nM30\n%', lines: 8, errors: 0, info: '8 lines' });
  const inputs = file('in.json', { 'FILL IN!B2': 1, 'FILL IN!B5': 'Y', 'FILL IN!B8': null });
  r = ok(run('run', book, '--inputs', inputs));
  assert.equal(r.text, '%\nO0001\nX5.000\nX2.000\n(USED )\nM8 (A1 ON)\n\n0.15\nM30\n%');
  r = ok(run('run', book, '--type', 'prog b'));
  assert.equal(r.info, '4 lines · ⚠ 2 formula errors (check the inputs)');

  const { fields } = ok(run('fields', book, '--type', 'PROG A'));
  const brief = fields.map((f) => (f.head !== undefined ? `head ${f.head}` : `${f.addr} ${f.control} ${f.shown}`));
  assert.deepEqual(brief, ['head FILL IN', 'B2 text 1', 'B3 text 1', 'B4 select 1', 'B5 select 1', 'B6 text 1',
    'B8 text 1', 'head IF HEAD IS RECESSED', 'B10 text 1', 'head RECESS', 'E3 text 0', 'head IF DEEP', 'E5 select 0']);
  const byAddr = Object.fromEntries(fields.filter((f) => f.addr).map((f) => [f.addr, f]));
  assert.deepEqual(byAddr.B4.choices, [[1, '1 – STEEL'], [2, '2 – STAINLESS'], [3, '3 – ALUMINUM']]);
  assert.deepEqual(byAddr.E5.choices, [['', 'None'], ['A', 'A'], ['B', 'B']]);
  assert.equal(byAddr.B3.tag, '→ Stock & Machine');
  assert.equal(byAddr.B2.note, 'FAST & CLEAN');
  assert.equal(byAddr.B2.v, 6.25);
  assert.equal(byAddr.B5.v, '');
  assert.deepEqual(byAddr.B5.dv, { type: 'list', f1: '"Y,N"', sqref: 'B5 B40:B41' });
  const recess = fields.find((f) => f.head === 'RECESS');
  assert.deepEqual([recess.section, recess.title, recess.ticked, recess.sub, recess.key],
    [1, 'Head is recessed', 0, 'tick to fill in', '_sec:RECESS']);
  // The typed value and its mark.
  const typed = ok(run('fields', book, '--inputs', inputs)).fields.find((f) => f.addr === 'B2');
  assert.deepEqual([typed.value, typed.changed, typed.v], [1, 1, 6.25]);
});

test('a workbook whose programs are no G-code imports with a warning', async () => {
  const plain = '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
    + '<row r="1"><c r="A1" t="inlineStr"><is><t>Shopping list</t></is></c></row></sheetData></worksheet>';
  const book = await xlsx('list.xlsx', fixtureParts((p) => {
    p['xl/worksheets/sheet1.xml'] = plain;
    p['xl/worksheets/sheet3.xml'] = plain;
  }));
  const read = ok(run('read', book));
  assert.equal(read.warning, 'Loaded – but this workbook doesn’t look like a G-code template (programs are read from column A)');
});

test('open sets the stock, journals, workshift and tools from the inputs', () => {
  const inputs = file('sem.json', {
    'FILLIN!B3': 12, 'FILLIN!B4': 0, 'FILLIN!B12': 3, 'FILLIN!B13': 4, 'FILLIN!B17': 3.5, 'FILLIN!B18': 2,
  });
  const o = ok(run('open', 'builtin:sem2', '--type', 'SEMI 2 STEP', '--inputs', inputs));
  // Journals first: 2 × 4 + 8 = 16 long; home X raised for the 12 in roll.
  assert.equal(o.settings.stp, '3.15x4, 3.65x2');
  assert.equal(o.settings.stpe, 2);
  assert.equal(o.settings.b, 16);
  assert.equal(o.settings.a, 12);
  assert.equal(o.settings.hx, 14);
  assert.equal(o.settings.fa, 0.06);
  assert.equal(o.settings.srz, 15);
  assert.equal(o.settings.stock, 1);
  assert.equal(o.message, 'Program built from “SEMI 2 STEP” – stock Ø12 × 16 · journals 3.15x4, 3.65x2 – give it a name in the Program name box, then press ▶ Play');
  // Only the tools it calls, from the workbook's own list: no small boring bar.
  assert.deepEqual(o.tools.map((t) => [t.n, t.name]), [[1, 'ROUGHER CNMG 643'], [3, 'FINISHER DNMG 442']]);
  assert.ok(o.text.startsWith('%\nO3001 (TL40 XL SEMI)\n'));
  // The length of the part comes after, with the workshift; Settings start from the file.
  const settings = file('s.json', { a: 3, b: 40, hx: 20, z0: -20 });
  const later = ok(run('open', 'builtin:sem2', '--type', 'SEMI 2 STEP', '--settings', settings));
  assert.equal(later.settings.b, 30.06);
  assert.equal(later.settings.hx, 20);
  assert.equal(later.settings.z0, -33);

  const recessed = ok(run('open', 'builtin:bfb2', '--type', 'TURN & BFB RECESSED'));
  assert.equal(recessed.message, 'Program built from “TURN & BFB RECESSED” – stock Ø8 × ID 4 × 10.06 · recess Ø6.9 × 0.43 deep at both ends – give it a name in the Program name box, then press ▶ Play');
  assert.deepEqual(recessed.tools.map((t) => t.n), [1, 2, 5]);
});

test('open refuses a blank program', () => {
  const book = file('blank.json', {
    title: 'Blank', sheets: [{ name: 'DATA', cells: {} }, { name: 'P', cells: { A1: '=""' } }],
  });
  const r = run('open', book);
  assert.equal(r.status, 1);
  assert.equal(r.stderr, 'tornavix-cli: Nothing to open\n');
});

test('a macro picked twice is appended once, before the final %', () => {
  const macros = file('macros.json', {
    folders: ['Centers'],
    items: [{ id: 'c9', f: 'Centers', name: '0112 – CENTER DRILLING #9', code: ':0112 (CENTER DRILLING #9)\nG0 Z1.\nM99\n' }],
  });
  const inputs = file('picks.json', { '_mac:FILLIN!B32': 'c9', '_mac:FILLIN!B33': 'c9' });
  const r = ok(run('run', 'builtin:sem2', '--inputs', inputs, '--macros', macros));
  assert.equal(r.text.split('M98 P0112').length - 1, 2);
  assert.equal(r.text.split(':0112 (CENTER DRILLING #9)').length - 1, 1);
  assert.ok(r.text.endsWith('M99\n\n:0112 (CENTER DRILLING #9)\nG0 Z1.\nM99\n%'), r.text.slice(-80));
  const { fields } = ok(run('fields', 'builtin:sem2', '--inputs', inputs, '--macros', macros));
  const pick = fields.find((f) => f.addr === 'B32');
  assert.deepEqual([pick.control, pick.macro, pick.tag], ['select', 'c9', '📂 Centers']);
  assert.deepEqual(pick.choices, [['', '– none –'], ['c9', '0112 – CENTER DRILLING #9']]);
});

test('edit saves lines and the references follow their rows', () => {
  const book = file('rows.json', {
    title: 'Rows',
    sheets: [
      { name: 'FILL IN', cells: { A1: 'SIZE', B1: 2 } },
      { name: 'PROG', cells: { A1: '%', A2: '="X"&B2', B2: '=\'FILL IN\'!B1*2', A3: 'M30' } },
      { name: 'OTHER', cells: { A1: '=PROG!B2' } },
    ],
  });
  const lines = file('lines.txt', '%\nG20\n="X"&B2\nM30\n');
  const r = ok(run('edit', book, '--type', 'PROG', '--lines', lines));
  assert.equal(r.message, 'Template saved – “PROG” now uses your lines');
  assert.deepEqual(r.book.sheets[1].cells, { A1: '%', A2: 'G20', A3: '="X"&B3', B3: '=\'FILL IN\'!B1*2', A4: 'M30' });
  assert.equal(r.book.sheets[2].cells.A1, '=PROG!B3');
  assert.equal(r.book.edited, 1);
  const saved = file('rows2.json', r.book);
  assert.equal(ok(run('run', saved, '--type', 'PROG')).text, '%\nG20\nX4\nM30');
});

test('export writes a stored ZIP that imports back to the same workbook', async () => {
  const inputs = file('cb.json', { 'FILL IN!B3': 7.5, 'FILL IN!B7': 2 });
  const out = path.join(dir, 'cbore.xlsx');
  const e = ok(run('export', 'builtin:cbore2', '--out', out, '--inputs', inputs));
  assert.equal(e.file, 'Counterbore (TL40 XL C\'BORE).xlsx');
  const bytes = fs.readFileSync(out);
  assert.equal(e.bytes, bytes.length);
  const zip = await JSZip.loadAsync(bytes);
  assert.deepEqual(Object.keys(zip.files), ['[Content_Types].xml', '_rels/.rels', 'xl/workbook.xml',
    'xl/_rels/workbook.xml.rels', 'xl/styles.xml', 'xl/worksheets/sheet1.xml', 'xl/worksheets/sheet2.xml',
    'xl/worksheets/sheet3.xml', 'xl/worksheets/sheet4.xml', 'xl/worksheets/sheet5.xml']);
  assert.equal(bytes.readUInt32LE(0), 0x04034B50);
  assert.equal(bytes.readUInt16LE(6), 0x0800);
  assert.equal(bytes.readUInt16LE(8), 0);  // stored
  assert.equal(bytes.readUInt16LE(12), 33);

  const original = ok(run('read', 'builtin:cbore2')).book;
  const back = ok(run('read', out));
  assert.equal(back.key, 'x_cbore_xlsx');
  assert.deepEqual(back.types, programs('cbore2'));
  assert.deepEqual(back.book.names, original.names);
  // Program sheets come back cell for cell; the input sheet with the typed sizes and the
  // dropdowns' choices in their labels and validations.
  for (let i = 1; i < original.sheets.length; i++) assert.deepEqual(back.book.sheets[i], original.sheets[i]);
  const fill = back.book.sheets[0];
  assert.equal(fill.cells.B3, 7.5);
  assert.equal(fill.cells.B7, 2);
  assert.equal(fill.cells.A7, 'MATERIAL (1=STEEL 2=STAINLESS 3=ALUMINUM)');
  assert.deepEqual(fill.dv, [{ type: 'list', f1: '"1,2,3"', sqref: 'B7' }, { type: 'list', f1: '"Y,N"', sqref: 'B12' }]);
  // The imported workbook gives the program the built-in gives with the same sizes.
  for (const type of programs('cbore2')) {
    assert.equal(ok(run('run', out, '--type', type)).text, ok(run('run', 'builtin:cbore2', '--type', type, '--inputs', inputs)).text, type);
  }
  // The material dropdown keeps its words from the label.
  const material = ok(run('fields', out)).fields.find((f) => f.addr === 'B7');
  assert.deepEqual(material.choices, [[1, '1 – STEEL'], [2, '2 – STAINLESS'], [3, '3 – ALUMINUM']]);
});

test('bad arguments and broken files exit 2 with one line', async () => {
  const text = file('notes.xlsx', 'just some notes\n');
  const noWorkbook = await xlsx('noworkbook.xlsx', fixtureParts((p) => { delete p['xl/workbook.xml']; }));
  const noSheets = await xlsx('nosheets.xlsx', fixtureParts((p) => {
    p['xl/workbook.xml'] = '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheets/></workbook>';
  }));
  const whole = fs.readFileSync(await xlsx('whole.xlsx', fixtureParts()));
  const truncated = file('truncated.xlsx', whole.subarray(0, Math.floor(whole.length * 0.6)));
  const damaged = Buffer.from(whole);
  damaged.fill(0x55, 60, 200);  // inside the first entry's packed data
  const damagedFile = file('damaged.xlsx', damaged);
  const cases = [
    [[], /template needs a subcommand/],
    [['frobnicate'], /unknown template subcommand: frobnicate/],
    [['run'], /missing BOOK/],
    [['run', 'builtin:nope'], /^tornavix-cli: there is no built-in workbook nope\n$/],
    [['run', 'builtin:cbore2', '--type', 'NOPE'], /^tornavix-cli: the workbook has no program type NOPE\n$/],
    [['run', path.join(dir, 'missing.xlsx')], /cannot read/],
    [['run', text], /^tornavix-cli: This is not an Excel \.xlsx file\n$/],
    [['read', noWorkbook], /^tornavix-cli: This is not an Excel \.xlsx file\n$/],
    [['read', noSheets], /^tornavix-cli: No sheets found in this workbook\n$/],
    [['read', truncated], /^tornavix-cli: Could not read that file: the archive is damaged or cut short/],
    [['read', damagedFile], /^tornavix-cli: Could not read that file: .* is damaged/],
    [['edit', 'builtin:cbore2', '--lines', text], /needs --type T/],
    [['export', 'builtin:cbore2'], /needs --out FILE\.xlsx/],
    [['run', 'builtin:cbore2', '--inputs', text], /--inputs .* is not JSON/],
  ];
  for (const [args, message] of cases) {
    const r = run(...args);
    assert.equal(r.status, 2, `${args.join(' ')}: ${r.stderr}`);
    assert.match(r.stderr, message, args.join(' '));
    assert.equal(r.stderr.trim().split('\n').length, 1, args.join(' '));
  }
});

test('the binding keeps the selected workbook open between keystrokes', async (t) => {
  const wasmPath = path.join(root, 'build', 'wasm', 'wasm', 'tornavix-engine.js');
  if (!fs.existsSync(wasmPath)) return t.skip('no WebAssembly build');
  const engine = new (await require(wasmPath)()).Session();
  const call = (name, args) => JSON.parse(engine.call(name, JSON.stringify(args)));
  const tpl = (method, args = {}) => JSON.parse(engine.templateCall(method, JSON.stringify(args)));
  assert.equal(tpl('form', { type: 'X' }).err, 'no workbook is selected');
  const { book } = call('templateBuiltin', { key: 'cbore2' });
  assert.deepEqual(tpl('select', { book, inputs: { 'FILL IN!B4': 5 } }).types, programs('cbore2'));
  const before = tpl('program', { type: 'SPOT & C\'BORE' }).text;
  assert.match(before, /G97 S649 M3/);  // 3247 / 5
  // A keystroke: one input, typed as text; the answer carries the inputs to store.
  const set = tpl('set', { addr: 'B7', value: '3' });
  assert.deepEqual([set.changed, set.inputs], [1, { 'FILL IN!B4': 5, 'FILL IN!B7': 3 }]);
  assert.match(tpl('program', { type: 'SPOT & C\'BORE' }).text, /G97 S993 M3/);  // 4966 / 5
  const cleared = tpl('clear', { type: 'SPOT & C\'BORE' });
  assert.equal(cleared.message, 'Sizes cleared – type in the sizes for the new part');
  assert.equal(cleared.inputs['FILL IN!B7'], 3);  // dropdowns stay
  assert.equal(cleared.inputs['FILL IN!B4'], null);
  // Export hands the file out as bytes.
  const x = engine.templateExport(JSON.stringify({ book, inputs: cleared.inputs }));
  assert.equal(JSON.parse(x.json).file, 'Counterbore (TL40 XL C\'BORE).xlsx');
  assert.ok(x.bytes instanceof Uint8Array);
  const zip = await JSZip.loadAsync(x.bytes);
  const parts = {};
  for (const name of Object.keys(zip.files)) parts[name] = await zip.file(name).async('string');
  const imported = call('templateImport', { file: 'Counterbore.xlsx', parts });
  assert.equal(imported.message, 'Imported Counterbore.xlsx – 4 program types');
  assert.equal(imported.book.sheets[0].cells.B4, undefined);
});
