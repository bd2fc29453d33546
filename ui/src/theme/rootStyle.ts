// Writes to the root element that leave it untouched when the value is
// already there: a settings change that alters nothing must not restyle the
// page (every write to the style attribute is a mutation and a style recalc).

export function rootElement(): HTMLElement {
  return document.documentElement;
}

export function setProperty(root: HTMLElement, name: string, value: string): void {
  if (root.style.getPropertyValue(name) !== value) root.style.setProperty(name, value);
}

export function removeProperty(root: HTMLElement, name: string): void {
  if (root.style.getPropertyValue(name) !== '') root.style.removeProperty(name);
}

export function setAttribute(root: HTMLElement, name: string, value: string | null): void {
  if (value === null) {
    if (root.hasAttribute(name)) root.removeAttribute(name);
  } else if (root.getAttribute(name) !== value) {
    root.setAttribute(name, value);
  }
}

export function setClass(root: HTMLElement, name: string, on: boolean): void {
  if (root.classList.contains(name) !== on) root.classList.toggle(name, on);
}
