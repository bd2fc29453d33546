// Writing extended M3U text from values a provider or a user chose. A value
// is never trusted to be one line: a CR or LF inside a name, logo, group or
// link would start a line of its own (a forged option or stream line), and a
// double quote would end an attribute early. Every writer of M3U text goes
// through these, so a list of channels reads back as exactly those channels.

/** The value on one line: CR and LF removed. */
const LINE_BREAK = /[\r\n]/;

export function m3uLine(value: unknown): string {
  if (value === null || value === undefined) return '';
  const text = String(value);
  // Most values hold no break: they are returned as they are, without a copy.
  return LINE_BREAK.test(text) ? text.replace(/[\r\n]/g, '') : text;
}

/** A value inside an attribute's double quotes: on one line, a `"` written as `'`. */
export function m3uAttributeValue(value: unknown): string {
  const text = m3uLine(value);
  return text.includes('"') ? text.replace(/"/g, "'") : text;
}

/** ` name="value"` for each pair, in order. */
export function m3uAttributes(attributes: readonly (readonly [string, unknown])[]): string {
  return attributes.map(([name, value]) => ` ${name}="${m3uAttributeValue(value)}"`).join('');
}

/**
 * The stream line of an entry. A link that would read as a directive (its
 * first non-blank sign a `#`) is no link: the line stays empty, so the entry
 * keeps exactly one stream line and forges nothing.
 */
export function m3uUrlLine(url: unknown): string {
  const line = m3uLine(url);
  return line.trimStart().startsWith('#') ? '' : line;
}

export interface M3uEntry {
  /** The `#EXTINF` attributes, in the order written. */
  attributes: readonly (readonly [string, unknown])[];
  /** The text after the comma that ends the attributes. */
  title: unknown;
  url: unknown;
}

/** The two lines of one channel: `#EXTINF:-1 …,title` and its stream line. */
export function m3uEntryLines(entry: M3uEntry): [string, string] {
  return [`#EXTINF:-1${m3uAttributes(entry.attributes)},${m3uLine(entry.title)}`, m3uUrlLine(entry.url)];
}

/** `#EXTM3U`, with the guide link in both attribute spellings players read when there is one. */
export function m3uHeader(guideUrl?: string | null): string {
  const url = m3uLine(guideUrl);
  return url === '' ? '#EXTM3U' : `#EXTM3U${m3uAttributes([['x-tvg-url', url], ['url-tvg', url]])}`;
}
