// Subtitle files come in whatever encoding their author's editor used. Strict
// UTF-8 first (it almost never decodes text in another encoding), then a
// UTF-16 byte-order mark, then the Arabic code page when the text reads as
// Arabic, else the Western code page, which decodes any byte.

const ARABIC_SHARE = 0.15;

function arabicShare(text: string): number {
  let letters = 0;
  let arabic = 0;
  for (const char of text) {
    if (/\s/.test(char)) continue;
    letters += 1;
    const code = char.codePointAt(0) ?? 0;
    if (code >= 0x0600 && code <= 0x06ff) arabic += 1;
  }
  return letters === 0 ? 0 : arabic / letters;
}

/** The text of a subtitle file's bytes. */
export function decodeSubtitleBytes(bytes: Uint8Array): string {
  if (bytes.length === 0) return '';
  try {
    // The decoder drops a UTF-8 byte-order mark itself.
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    // not UTF-8: try the others
  }
  if (bytes.length >= 2 && bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le').decode(bytes);
  if (bytes.length >= 2 && bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be').decode(bytes);
  const arabic = new TextDecoder('windows-1256').decode(bytes);
  if (arabicShare(arabic) > ARABIC_SHARE) return arabic;
  return new TextDecoder('windows-1252').decode(bytes);
}
