import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { JSDOM } from 'jsdom';
import { describe, expect, it } from 'vitest';

const uiDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const sourcePage = join(uiDir, 'index.html');
const builtPage = join(uiDir, 'dist', 'index.html');

function parse(file: string): Document {
  return new JSDOM(readFileSync(file, 'utf8')).window.document;
}

// Addresses the page itself asks for; the developer comment about the mock
// bridge is a comment and must stay one.
function referencedUrls(doc: Document): string[] {
  return Array.from(doc.querySelectorAll('[src], [href]')).map(
    (element) => element.getAttribute('src') ?? element.getAttribute('href') ?? '',
  );
}

describe('entry page', () => {
  it('shows the boot splash beside the root element and keeps the mock bridge out', () => {
    const doc = parse(sourcePage);
    expect(doc.documentElement.lang).toBe('en');
    expect(doc.title).toBe('Vantrel');
    // Outside #root, so the first render (which empties #root) leaves it.
    expect(doc.querySelector('#root')?.childElementCount).toBe(0);
    const splash = doc.querySelector('body > #boot-splash');
    expect(splash?.querySelector('.boot-logo')?.textContent).toBe('Vantrel');
    expect(splash?.querySelector('.boot-spinner')).not.toBeNull();
    expect(splash?.textContent).toContain('Loading…');
    expect(referencedUrls(doc).filter((url) => url.includes('shell-mock'))).toEqual([]);
    expect(readFileSync(sourcePage, 'utf8')).toMatch(/<!--[^]*shell-mock\.js[^]*-->\s*<\/body>/);
  });

  it.skipIf(!existsSync(builtPage))('the built page loads exactly the main script and the main stylesheet', () => {
    const doc = parse(builtPage);
    const scripts = Array.from(doc.querySelectorAll('script'));
    const styles = Array.from(doc.querySelectorAll('link[rel="stylesheet"]'));
    expect(scripts.map((s) => [s.type, s.getAttribute('crossorigin'), s.getAttribute('src')])).toEqual([
      ['module', '', expect.stringMatching(/^\.\/assets\/index-[A-Za-z0-9-]{8}\.js$/)],
    ]);
    expect(styles.map((s) => [s.getAttribute('crossorigin'), s.getAttribute('href')])).toEqual([
      ['', expect.stringMatching(/^\.\/assets\/style-[A-Za-z0-9-]{8}\.css$/)],
    ]);
    expect(scripts[0].previousElementSibling?.tagName).toBe('STYLE');
    expect(scripts[0].nextElementSibling).toBe(styles[0]);
    expect(referencedUrls(doc).filter((url) => url.includes('shell-mock'))).toEqual([]);
    for (const url of referencedUrls(doc)) expect(existsSync(join(uiDir, 'dist', url))).toBe(true);
  });
});
