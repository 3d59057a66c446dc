// Narrow screens (760 px or less) show one view at a time: the code, the graph or the
// problems, chosen in the bar `svBar`. Any part of the page can bring a view forward with the
// event `tvx:smallview` ({view}); on a wide screen that event does nothing.
const NARROW = '(max-width: 760px)';
const VIEWS = [
  { view: 'code', label: '📝 Code', tip: 'The program' },
  { view: 'graph', label: '📈 Graph', tip: 'The tool path and the simulation' },
  { view: 'problems', label: '⚠ Problems', tip: 'Problems and the outline' },
];

let shown = 'code';
let narrow = null;

/** True while the page shows one view at a time. */
export const smallScreen = () => !!narrow?.matches;

/** Shows a view (code, graph or problems) on a narrow screen; remembered for a wide one. */
export function showSmallView(view) {
  if (!VIEWS.some((v) => v.view === view)) return;
  shown = view;
  document.body.dataset.sv = view;
  for (const b of document.querySelectorAll('#svBar button')) {
    const on = b.dataset.sv === view;
    b.classList.toggle('on', on);
    b.setAttribute('aria-selected', on ? 'true' : 'false');
  }
}

function applyWidth() {
  document.body.classList.toggle('small', smallScreen());
  showSmallView(shown);
}

export function initSmallView() {
  const bar = document.createElement('div');
  bar.id = 'svBar';
  bar.setAttribute('role', 'tablist');
  bar.innerHTML = VIEWS.map((v) => `<button data-sv="${v.view}" role="tab" title="${v.tip}">${v.label}</button>`).join('');
  const main = document.getElementById('main');
  main.parentElement.insertBefore(bar, main);
  bar.addEventListener('click', (e) => {
    const b = e.target.closest('button[data-sv]');
    if (b) showSmallView(b.dataset.sv);
  });
  document.addEventListener('tvx:smallview', (e) => {
    if (smallScreen()) showSmallView(e.detail?.view);
  });
  narrow = matchMedia(NARROW);
  narrow.addEventListener('change', applyWidth);
  applyWidth();
}
