// Template workbooks through tornavix-cli formula and through the WebAssembly API.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const cli = path.join(root, 'build', 'bin', 'tornavix-cli');
const run = (args, input) => spawnSync(cli, ['formula', ...args], { encoding: 'utf8', input });
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tornavix-formula-'));

function file(name, value) {
  const p = path.join(dir, name);
  fs.writeFileSync(p, typeof value === 'string' ? value : JSON.stringify(value));
  return p;
}

const book = {
  sheets: [
    { name: 'FILL IN', cells: { B1: 6, B4: 2, B7: 'N', E30: 0.06, E31: 0.09 } },
    {
      name: 'PROG',
      cells: {
        A1: '%',
        A3: 'O0001',
        A4: "=IF('FILL IN'!B7=\"Y\",\"M8\",\"\")",
        A5: "=\"S\"&FIXED(MIN(1300,IF('FILL IN'!B4=3,4966,3247)/'FILL IN'!B1),0,TRUE)",
        A10: '=SUM(JWELD)',
        B1: true,
        B2: '=SQRT(-1)',
        B3: '=1/0',
      },
    },
  ],
  names: { JWELD: "'FILL IN'!$E$30:$E$31" },
};
const bookFile = file('book.json', book);

test('eval prints the value record the template line is made from', () => {
  const s = file('s.json', { sheets: [{ name: 'S', cells: { B1: 6, B4: 2 } }] });
  const r = run(['eval', s, '--sheet', 'S', '--expr', '=FIXED(MIN(1300,IF(B4=3,4966,3247)/B1),0,TRUE)']);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout, '{"type":"text","value":"541","text":"541"}\n');
  const cases = [
    ['=1/0', { type: 'error', value: '#DIV/0!', text: '#DIV/0!' }],  // a formula error is a value: exit 0
    ['=FOO(', { type: 'error', value: '#VALUE!', text: '#VALUE!' }],
    ['B1/4', { type: 'number', value: 1.5, text: '1.5' }],
    ['=MIN()', { type: 'number', value: null, text: '#NUM!' }],
    ['=B4>1', { type: 'boolean', value: true, text: 'TRUE' }],
    ['=A9', { type: 'blank', value: null, text: '' }],
    ['=B4:B1', { type: 'range', values: [
      { type: 'number', value: 6, text: '6' }, { type: 'blank', value: null, text: '' },
      { type: 'blank', value: null, text: '' }, { type: 'number', value: 2, text: '2' }] }],
  ];
  for (const [expr, value] of cases) {
    const e = run(['eval', s, '--sheet', 's', '--expr', expr]);
    assert.equal(e.status, 0, expr);
    assert.deepEqual(JSON.parse(e.stdout), value, expr);
  }
});

test('program joins column A: a missing row is one blank line, an empty line vanishes', () => {
  const r = run(['program', bookFile, '--sheet', 'prog']);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout, '{"sheet":"PROG","text":"%\\n\\nO0001\\nS541\\n\\n0.15"}\n');
  const inputs = file('in.json', { 'FILL IN!B4': 3, 'FILL IN!B7': 'y', 'FILL IN!E31': null });
  const withInputs = run(['program', '-', '--sheet', 'PROG', '--inputs', inputs], JSON.stringify(book));
  assert.equal(withInputs.status, 0, withInputs.stderr);
  assert.equal(JSON.parse(withInputs.stdout).text, '%\n\nO0001\nM8\nS828\n\n0.06');
});

test('cells lists every stored or input cell row by row, left to right', () => {
  const inputs = file('in2.json', { 'FILL IN!C2': 'x', 'FILL IN!B7': null });
  const r = run(['cells', bookFile, '--inputs', inputs]);
  assert.equal(r.status, 0, r.stderr);
  const { sheets } = JSON.parse(r.stdout);
  assert.deepEqual(sheets.map((s) => s.name), ['FILL IN', 'PROG']);
  assert.deepEqual(Object.keys(sheets[0].cells), ['B1', 'C2', 'B4', 'B7', 'E30', 'E31']);
  assert.deepEqual(Object.keys(sheets[1].cells), ['A1', 'B1', 'B2', 'A3', 'B3', 'A4', 'A5', 'A10']);
  assert.deepEqual(sheets[0].cells.B7, { type: 'blank', value: null, text: '' });
  assert.deepEqual(sheets[1].cells.B1, { type: 'boolean', value: true, text: 'TRUE' });
  assert.deepEqual(sheets[1].cells.B2, { type: 'number', value: null, text: '#NUM!' });
  assert.deepEqual(sheets[1].cells.B3, { type: 'error', value: '#DIV/0!', text: '#DIV/0!' });
  assert.deepEqual(sheets[1].cells.A4, { type: 'text', value: '', text: '' });
});

test('a 5,000-cell chain answers #CIRC! and the command still succeeds', () => {
  const cells = { A1: 1 };
  for (let row = 2; row <= 5000; row += 1) cells[`A${row}`] = `=A${row - 1}+1`;
  const chain = file('chain.json', { sheets: [{ name: 'S', cells }] });
  const r = run(['eval', chain, '--sheet', 'S', '--expr', '=A5000']);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout, '{"type":"error","value":"#CIRC!","text":"#CIRC!"}\n');
});

test('broken input exits 2 with one line on stderr', () => {
  const cases = [
    [[], 'formula needs a subcommand'],
    [['sum', bookFile], 'unknown formula subcommand: sum'],
    [['cells'], 'missing BOOK.json'],
    [['cells', bookFile, '--frob'], 'unknown option --frob'],
    [['eval', bookFile, '--expr', '=1'], 'formula eval needs --sheet NAME'],
    [['eval', bookFile, '--sheet', 'PROG'], 'formula eval needs --expr EXPR'],
    [['program', bookFile], 'formula program needs --sheet NAME'],
    [['program', bookFile, '--sheet', 'NOPE'], 'the book has no sheet NOPE'],
    [['eval', bookFile, '--sheet', 'NOPE', '--expr', '=1'], 'the book has no sheet NOPE'],
    [['cells', path.join(dir, 'missing.json')], `cannot read ${path.join(dir, 'missing.json')}`],
    [['cells', file('bad.json', '{"sheets": [')], 'is not JSON'],
    [['cells', file('nosheets.json', { names: {} })], "the book has no 'sheets' list"],
    [['cells', file('key.json', { sheets: [{ name: 'S', cells: { A0: 1 } }] })], 'sheet S: A0 is not an A1 address'],
    [['cells', file('key2.json', { sheets: [{ name: 'S', cells: { $A$1: 1 } }] })], 'sheet S: $A$1 is not an A1 address'],
    [['cells', file('content.json', { sheets: [{ name: 'S', cells: { A1: [1] } }] })], 'sheet S cell A1 must be'],
    [['cells', bookFile, '--inputs', file('in3.json', '[1')], 'is not JSON'],
    [['cells', bookFile, '--inputs', file('in4.json', { 'FILL IN!X': 1 })], 'input FILL IN!X: X is not an A1 address'],
    [['cells', bookFile, '--inputs', file('in5.json', { B4: 1 })], 'input B4 is not SHEET!ADDRESS'],
    [['cells', bookFile, '--inputs', file('in6.json', { 'NOPE!B4': 1 })], 'input NOPE!B4: the book has no sheet NOPE'],
    [['cells', '-', '--inputs', '-'], 'BOOK.json and --inputs cannot both be -'],
  ];
  for (const [args, message] of cases) {
    const r = run(args, '');
    assert.equal(r.status, 2, args.join(' '));
    const lines = r.stderr.split('\n');
    assert.equal(lines.length, 2, r.stderr);
    assert.ok(lines[0].startsWith('tornavix-cli: ') && lines[0].includes(message), `${args.join(' ')}: ${lines[0]}`);
    assert.equal(r.stdout, '');
  }
});

test('the WebAssembly build answers as the CLI does', async (t) => {
  const wasmPath = path.join(root, 'build', 'wasm', 'wasm', 'tornavix-engine.js');
  if (!fs.existsSync(wasmPath)) return t.skip('no WebAssembly build');
  const engine = await require(wasmPath)();
  const session = new engine.Session();
  const call = (name, args) => JSON.parse(session.call(name, JSON.stringify(args)));
  const inputs = { 'FILL IN!B4': 3 };
  const program = call('formulaProgram', { book, sheet: 'PROG', inputs });
  const r = run(['program', bookFile, '--sheet', 'PROG', '--inputs', file('in7.json', inputs)]);
  assert.deepEqual({ sheet: program.sheet, text: program.text }, JSON.parse(r.stdout));
  const cells = call('formulaCells', { book });
  assert.equal(cells.ok, true);
  assert.deepEqual(cells.sheets, JSON.parse(run(['cells', bookFile]).stdout).sheets);
  assert.deepEqual(call('formulaEval', { book, sheet: 'PROG', expr: '=ROUND(1.005,2)' }),
    { ok: true, type: 'number', value: 1.01, text: '1.01' });
  assert.deepEqual(call('formulaEval', { book: { sheets: 'x' }, sheet: 'PROG', expr: '1' }),
    { ok: false, err: "the book has no 'sheets' list" });
});
