// Building the companion page's nodes. Every text from the interface (channel
// names, programme titles, team names from providers) goes in as a text node
// and every handler is a listener: no received data ever becomes markup.

type Child = Node | string | null | undefined | false;

export interface ElementOptions {
  className?: string;
  text?: string;
  attrs?: Record<string, string>;
  onClick?: (event: Event) => void;
}

export function el<K extends keyof HTMLElementTagNameMap>(tag: K, options: ElementOptions = {}, children: Child[] = []): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (options.className) node.className = options.className;
  if (options.text !== undefined) node.textContent = options.text;
  for (const [name, value] of Object.entries(options.attrs ?? {})) node.setAttribute(name, value);
  if (options.onClick) node.addEventListener('click', options.onClick);
  for (const child of children) if (child) node.append(child);
  return node;
}

export function button(text: string, onClick: () => void, className = 'btn'): HTMLButtonElement {
  return el('button', { className, text, attrs: { type: 'button' }, onClick: () => onClick() });
}

/** An image that gives way to `fallback` when it does not load. */
export function imageOr(src: string, className: string, fallback: () => Node): Node {
  if (!src) return fallback();
  const image = el('img', { className, attrs: { alt: '', loading: 'lazy' } });
  image.addEventListener('error', () => image.replaceWith(fallback()));
  image.src = src;
  return image;
}

export function vibrate(ms: number): void {
  try {
    navigator.vibrate?.(ms);
  } catch {
    // Phones without vibration.
  }
}

export function readStored(key: string): unknown {
  try {
    const text = localStorage.getItem(key);
    return text === null ? null : JSON.parse(text);
  } catch {
    return null;
  }
}

export function store(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // Private mode or a full storage: the page works on without it.
  }
}

/** Calls `run` once `ms` after the last `schedule`; `cancel` drops a pending call. */
export function debounce(ms: number, run: () => void) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    schedule() {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        run();
      }, ms);
    },
    cancel() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}

export const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
export const text = (value: unknown, fallback = ''): string => (typeof value === 'string' && value !== '' ? value : fallback);
