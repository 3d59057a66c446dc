// Reports the app window's placement to the host, which opens the next window there.
// A maximized window reports the size it returns to when restored.
let lastNormal = null;
let lastSent = '';
let resizeTimer = 0;

function current() {
  return {
    X: Math.round(window.screenX), Y: Math.round(window.screenY),
    W: Math.round(window.outerWidth), H: Math.round(window.outerHeight),
  };
}

/** The report's JSON text: the last normal placement with the maximized state. */
export function placementReport() {
  const max = window.outerWidth >= screen.availWidth - 2 && window.outerHeight >= screen.availHeight - 2;
  if (!max) lastNormal = current();
  const p = lastNormal ?? current();
  return JSON.stringify({ X: p.X, Y: p.Y, W: p.W, H: p.H, Max: max });
}

function report(closing) {
  const text = placementReport();
  if (text === lastSent) return;
  lastSent = text;
  // A closing window only lets a beacon through.
  if (closing) navigator.sendBeacon('/api/win', text);
  else fetch('/api/win', { method: 'POST', body: text }).catch(() => {});
}

export function initPlacement() {
  if (globalThis.TORNAVIX_DESKTOP !== 1) return;
  setTimeout(() => report(false), 1500);
  setInterval(() => report(false), 3000);
  addEventListener('resize', () => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => report(false), 600);
  });
  addEventListener('pagehide', () => report(true));
}
