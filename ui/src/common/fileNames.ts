// File names made from provider titles, and the separator a path uses: the
// season downloads of the movie pages and the downloads list name files alike.
// Each title becomes one plain name: no separators, no "." or "..", no
// control characters, never empty.

const UNSAFE = /[<>:"/\\|?*\u0000-\u001f\u007f]/g;

/** One path segment made from a provider title. */
export function safeName(title: string, maxLength = 200): string {
  let name = title.replace(UNSAFE, '_').trim();
  // A name of dots only would climb or stay put; a leading dot would hide it.
  name = name.replace(/^\.+/, (dots) => '_'.repeat(dots.length));
  name = Array.from(name).slice(0, maxLength).join('').trim();
  return name === '' ? '_' : name;
}

/** The separator a path already uses ("/" when it shows none). */
export function separatorOf(path: string): string {
  return path.includes('\\') && !path.includes('/') ? '\\' : '/';
}
