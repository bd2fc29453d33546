// Readers over the sports service's answers, which are untyped JSON: every
// reader gives a safe empty value for a missing or wrongly typed field, so
// the request modules never throw on a changed answer.

export type Json = Record<string, unknown>;

export function obj(value: unknown): Json {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Json) : {};
}

export function isObj(value: unknown): value is Json {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

export function arr(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

export function objs(value: unknown): Json[] {
  return arr(value).filter(isObj);
}

/** A non-empty text, or undefined. Numbers are read as their text. */
export function str(value: unknown): string | undefined {
  if (typeof value === 'string') return value === '' ? undefined : value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return undefined;
}

export function num(value: unknown): number | undefined {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value === 'string' && value.trim() !== '') {
    const parsed = Number(value);
    return Number.isFinite(parsed) ? parsed : undefined;
  }
  return undefined;
}

/** The first of `values` that is a non-empty text. */
export function firstText(...values: unknown[]): string | undefined {
  for (const value of values) {
    const text = str(value);
    if (text !== undefined) return text;
  }
  return undefined;
}

/** A whole number from a decimal text ("12", "7 pts" gives 7), else undefined. */
export function parseWhole(value: unknown): number | undefined {
  if (typeof value === 'number' && Number.isFinite(value)) return Math.trunc(value);
  if (typeof value !== 'string') return undefined;
  const parsed = Number.parseInt(value, 10);
  return Number.isNaN(parsed) ? undefined : parsed;
}

/** The URL of the first logo of a list of the service's logo records. */
export function firstLogo(logos: unknown): string | undefined {
  return str(obj(arr(logos)[0]).href);
}

/** A named stat list ([{name, value}]) as a map of name to number (missing is 0 by the caller). */
export function statsByName(stats: unknown): Map<string, number> {
  const byName = new Map<string, number>();
  for (const stat of objs(stats)) {
    const name = str(stat.name);
    const value = num(stat.value);
    if (name !== undefined && value !== undefined) byName.set(name, value);
  }
  return byName;
}
