// Building blocks for statements whose names come from data (row objects are
// often built from provider JSON): names are checked and quoted, values are
// never put into the text.

const IDENTIFIER = /^[A-Za-z0-9_]+$/;

export function isIdentifier(name: unknown): name is string {
  return typeof name === 'string' && IDENTIFIER.test(name);
}

export function quoteIdentifier(name: string): string {
  if (!isIdentifier(name)) throw new Error(`Invalid SQL identifier: ${String(name)}`);
  return `"${name}"`;
}

/** "$first, $first+1, ..." for `count` values. */
export function placeholders(count: number, first = 1): string {
  return Array.from({ length: count }, (_, i) => `$${first + i}`).join(', ');
}

/** Escapes LIKE's wildcards (and the escape character) for use with ESCAPE '\'. */
export function escapeLike(text: string): string {
  return text.replace(/[\\%_]/g, (ch) => `\\${ch}`);
}

export function chunks<T>(items: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}
