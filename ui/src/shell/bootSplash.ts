// The entry page's splash (`#boot-splash` in index.html) stands outside the
// root element, so React's first render leaves it in place; the shell takes it
// away once it is in the page (or the error screen once that shows).
export function removeBootSplash(): void {
  document.getElementById('boot-splash')?.remove();
}
