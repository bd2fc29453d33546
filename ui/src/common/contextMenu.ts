// The engine's own context menu (Back, Forward, Reload, Inspect) never shows:
// a right-click where no component draws a menu of its own shows nothing. The
// listener sits on the window in the bubbling phase, so the components' own
// handlers (which open their menus and cancel the default themselves) run
// first and go on working.
export function installContextMenuGuard(target: Window = window): () => void {
  const refuse = (event: Event) => event.preventDefault();
  target.addEventListener('contextmenu', refuse);
  return () => target.removeEventListener('contextmenu', refuse);
}
