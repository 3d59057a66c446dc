// The example programs of the 📂 Examples menu. The texts are the files under examples/,
// bundled into the page; what each starts with (Settings, tools) comes from the engine.
import full from '../../examples/ex_full_part.nc';
import roll from '../../examples/ex_roll_both_ends.nc';
import tap from '../../examples/ex_drill_tap.nc';
import npt from '../../examples/ex_npt_bore_thread.nc';
import face from '../../examples/ex_facing.nc';
import lathe from '../../examples/ex_turning_basics.nc';
import cyc from '../../examples/ex_shaft_cycle.nc';
import groove from '../../examples/ex_grooving.nc';
import bore from '../../examples/ex_bushing_bore.nc';
import mill from '../../examples/ex_mill_pocket.nc';

/** Key, tab title, menu line and program text, in menu order. */
export const EXAMPLES = [
  { key: 'full', title: 'Full part', line: '⭐ Full part – both ends', text: full },
  { key: 'roll', title: 'Roll – both ends', line: 'Roll – both ends (steady rest, journals, centers)', text: roll },
  { key: 'tap', title: 'Drill, tap & center', line: 'Drill, tap & center (G74, G32 tap)', text: tap },
  { key: 'npt', title: '1/2 NPT bore & thread', line: '1/2 NPT bore & thread (G71, G76)', text: npt },
  { key: 'face', title: 'Facing', line: 'Facing (G94 passes, chamfer)', text: face },
  { key: 'lathe', title: 'Turning basics', line: 'Turning basics (face, turn, arc, U/W)', text: lathe },
  { key: 'cyc', title: 'Roughing cycle', line: 'Roughing cycle (G71 / G70, grooves, thread)', text: cyc },
  { key: 'groove', title: 'Grooving', line: 'Grooving (G75, pecking, wide groove)', text: groove },
  { key: 'bore', title: 'Boring bar', line: 'Boring bar (a bushing)', text: bore },
  { key: 'mill', title: 'Mill contour', line: 'Mill contour (pocket, arcs, G91)', text: mill },
];

/** The example of a key. */
export function example(key) {
  return EXAMPLES.find((e) => e.key === key);
}
