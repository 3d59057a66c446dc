// Text put into mark-up: &, < and " are the characters that could break out of it.
export function esc(text) {
  return String(text ?? '').replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;');
}
