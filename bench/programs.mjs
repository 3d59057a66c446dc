// The programs the analysis benchmarks run, made the same way for the native and the browser
// benchmark: node bench/programs.mjs DIR writes them to DIR (building the benchmarks does this).
//   lathe_3000.nc  about 3,000 lines of shop work: roll ends with G71/G70 roughing and
//                  finishing, grooves, centre drilling and grooving subprograms, a steady
//                  rest closed by comment and a part flip, checked with stock, chuck and rest on.
//   moves_150k.nc  a long profiling program of single moves, just under the move list's cap.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

// Program number style: up to 4 decimals, trailing zeros dropped, "2." and ".5".
const n = (v) => {
  let s = (Math.round(v * 10000) / 10000).toFixed(4).replace(/0+$/, '');
  if (s.endsWith('.')) return s;
  s = s.replace(/^(-?)0\./, '$1.');
  return s;
};

// One roll end: face, rough and finish a stepped profile, two grooves, a centre hole.
function rollEnd(lines, k, od) {
  const nb = 100 + k * 20;
  const steps = 10;
  lines.push(`(END ${k % 2 ? 'B' : 'A'} - SECTION ${k + 1})`, `N${nb} T0101 (ROUGH TURN CNMG 432)`, 'G50 S1800',
    'G96 S500 M03', `G00 X${n(od + 0.1)} Z.1 M08`, 'G01 Z0. F.008', 'X-.04', 'G00 Z.1', `X${n(od + 0.1)}`,
    'G71 U.06 R.02', `G71 P${nb + 1} Q${nb + 2} U.02 W.005 F.012`);
  // The profile: shoulders climbing towards the bar's size, with chamfers and radii.
  let x = od - 1.6;
  let z = 0;
  lines.push(`N${nb + 1} G00 X${n(x - 0.125)}`, `G01 Z0. F.006`, `X${n(x)} Z-.0625`);
  for (let s = 0; s < steps; s++) {
    z -= 0.35;
    lines.push(`G01 Z${n(z)}`);
    if (s % 3 === 2) {
      lines.push(`G02 X${n(x + 0.1)} Z${n(z - 0.05)} R.05`);
      x += 0.1;
      z -= 0.05;
    } else {
      x += 0.12;
      lines.push(`G01 X${n(x)} Z${n(z - 0.02)}`);
      z -= 0.02;
    }
  }
  lines.push(`N${nb + 2} G01 X${n(od + 0.1)}`, 'G00 Z.1', 'G28 U0. W0.', `T0202 (FINISH DNMG 331)`, 'G96 S650 M03',
    `G00 X${n(od + 0.1)} Z.1`, `G70 P${nb + 1} Q${nb + 2} F.005`, 'G00 Z.1', 'G28 U0. W0.');
  // Grooves through a subprogram, then the centre hole.
  lines.push('T0303 (.125 WIDE GROOVE)', 'G97 S900 M03');
  for (let g = 0; g < 2; g++) lines.push(`G00 X${n(od - 0.3)} Z${n(-1 - g * 1.2)}`, 'M98 P9001');
  lines.push('G28 U0. W0.', 'T0404 (#4 CENTER DRILL)', 'M98 P9002', 'G28 U0. W0.');
  if (k === 0) lines.push('(CLOSE THE STEADY REST)', 'M00');
  if (k % 2 === 0) lines.push('(TURN ROLL AROUND)', 'M00');
}

/** About `size` lines of roll work with cycles, subprograms, a steady rest and a flip. */
export function latheProgram(size = 3000) {
  const lines = ['%', 'O1000 (ROLL - BOTH ENDS, STEADY REST, CYCLES)', '(STOCK 5.0 DIA X 30.25 LONG)',
    '(T1 ROUGH TURN CNMG 432)', '(T2 FINISH DNMG 331)', '(T3 .125 WIDE GROOVE)', '(T4 #4 CENTER DRILL)',
    'G20 G40 G99', 'G28 U0. W0.'];
  for (let k = 0; lines.length < size - 20; k++) rollEnd(lines, k % 90, 4.9 - (k % 5) * 0.02);
  lines.push('M30', '(GROOVE)', 'O9001', 'G01 U-.25 F.003', 'G04 X.3', 'G00 U.25', 'M99', '(#4 CENTER)', 'O9002',
    'G97 S1200 M03', 'G00 X0. Z.1 M08', 'G01 Z-.3 F.004', 'G00 Z.5', 'M09', 'M99', '%');
  return `${lines.join('\n')}\n`;
}

/** A profiling program of `moves` single moves: lines and arcs over a 4 in bar. */
export function longProgram(moves = 149000) {
  const lines = ['%', 'O2000 (LONG PROFILE)', 'G20 G40 G99', 'T0101 (FINISH DNMG 331)', 'G50 S2000', 'G96 S600 M03',
    'G00 X4.1 Z.1 M08'];
  let x = 4;
  let z = 0;
  for (let i = 0; i < moves; i++) {
    const k = i % 8;
    if (k === 0) {
      z = 0.05;
      x = 3.9 - (Math.floor(i / 8) % 200) * 0.005;
      lines.push(`G00 X${n(x)} Z${n(z)}`);
    } else if (k === 4) {
      lines.push(`G02 X${n(x + 0.04)} Z${n(z - 0.02)} R.02`);
      x += 0.04;
      z -= 0.02;
    } else {
      z -= 0.3;
      lines.push(`G01 Z${n(z)} F.006`);
    }
  }
  lines.push('G00 X5. Z2. M09', 'G28 U0. W0.', 'M30', '%');
  return `${lines.join('\n')}\n`;
}

/** The Settings the benchmarks check against: stock, chuck and steady rest on. */
export const benchSettings = { stock: 1, chuck: 1, sr: 1, a: 5, b: 31, jg: 1, srz: 5 };

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const dir = process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), '..', 'build', 'bench-data');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'lathe_3000.nc'), latheProgram());
  writeFileSync(join(dir, 'moves_150k.nc'), longProgram());
  writeFileSync(join(dir, 'settings.json'), `${JSON.stringify(benchSettings)}\n`);
}
