// Drop-down menus: a `.menu` holds a button and its list `.mlist`. One is open at a time;
// a click on an item closes it unless the item's row has data-keep.
let open = null;

export function closeMenu() {
  if (!open) return;
  open.querySelector('.mlist').hidden = true;
  open = null;
}

function place(menu) {
  const list = menu.querySelector('.mlist');
  const button = menu.querySelector(':scope > button');
  const b = button.getBoundingClientRect();
  list.style.left = '0px';
  list.style.top = '0px';
  const w = list.offsetWidth;
  const h = list.offsetHeight;
  const margin = 8;
  const left = Math.max(margin, Math.min(b.left, innerWidth - margin - w));
  const top = Math.max(margin, Math.min(b.bottom, innerHeight - margin - h));
  list.style.left = `${left}px`;
  list.style.top = `${top}px`;
}

export function openMenu(menu) {
  if (open && open !== menu) closeMenu();
  open = menu;
  menu.querySelector('.mlist').hidden = false;
  place(menu);
}

export function initMenus() {
  document.addEventListener('click', (e) => {
    const menu = e.target.closest('.menu');
    if (menu && e.target.closest('.menu > button')) {
      if (open === menu) closeMenu();
      else openMenu(menu);
      return;
    }
    if (menu && open === menu && e.target.closest('.mlist')) {
      if (!e.target.closest('[data-keep]')) closeMenu();
      return;
    }
    closeMenu();
  });
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && open) {
      e.preventDefault();
      closeMenu();
    }
  }, true);
  addEventListener('resize', closeMenu);
}
