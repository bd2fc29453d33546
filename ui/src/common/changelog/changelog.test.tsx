// The built-in changelog: its line ends, its headings and entry counts per
// release, the entries quoted word for word, and how the view draws Markdown
// without ever handing HTML to the page.
import { render, within } from '@testing-library/react';
import { Lexer, type Token, type Tokens } from 'marked';
import { describe, expect, it } from 'vitest';
import { ChangelogView } from './ChangelogView';
import { changelogText } from './changelogText';

// Per release: its subsections with [top-level entries, nested entries].
const RELEASES: [string, [string, number, number][]][] = [
  ['2.5.7', [['Added', 15, 0], ['Fixed', 8, 0]]],
  ['2.5.6', [['Added', 13, 0], ['Fixed', 13, 0]]],
  ['2.5.5', [['Fixed', 2, 0]]],
  ['2.5.4', [['Added', 8, 0], ['Fixed', 4, 0]]],
  ['2.5.3', [['Added', 15, 0], ['Fixed', 5, 0]]],
  ['2.5.2', [['Added', 14, 0], ['Fixed', 8, 0], ['v2.5.1', 0, 0], ['Fixed in v2.5.1', 1, 0], ['Added in v2.5.0', 42, 0], ['Fixed in v2.5.0', 15, 0]]],
  ['2.4.0', [['Added', 20, 5], ['Fixed', 11, 0]]],
  ['2.3.3', [['Added', 18, 0], ['Fixed', 6, 0]]],
  ['2.3.2', [["Please also read changelogs for v2.3.0-v2.3.1 if you haven't", 0, 0], ['Added', 7, 0], ['Fixed', 6, 0]]],
  ['2.3.1', [['Added v2.3.0', 26, 5], ['Fixed v2.3.0', 11, 0], ['Fixed in v2.3.1', 1, 0]]],
  ['2.2.3', [['Added', 20, 0], ['Fixed', 3, 0]]],
  ['2.2.2', [['Added', 7, 0], ['Fixed', 4, 0]]],
  ['2.2.1', [['Added', 6, 0], ['Fixed', 7, 0]]],
  ['2.2.0', [['Added', 17, 0], ['Fixed', 8, 0]]],
  ['2.1.5', [['Added', 12, 0], ['Fixed', 4, 0]]],
  ['2.1.4', [['Added', 6, 0], ['Fixed', 4, 0]]],
  ['2.1.3', [['Added', 4, 0], ['Fixed', 3, 0]]],
  ['2.1.2', [['Added', 13, 0], ['Fixed', 2, 0]]],
  ['2.1.1', [['Added', 16, 4], ['Fixed', 7, 0]]],
  ['2.0.3', [['Added', 6, 0], ['Fixed', 1, 0]]],
  ['2.0.2', [['Added', 7, 0], ['Fixed', 3, 0]]],
  ['2.0.1', [['Added', 6, 0], ['Fixed', 4, 0]]],
  ['2.0.0', [['Added', 19, 0], ['Fixed', 4, 0]]],
  ['1.7.1', [['Added', 3, 4], ['Fixed', 2, 0]]],
  ['1.7.0', [['Added', 3, 0], ['Fixed', 3, 0]]],
  ['1.6.9', [['Added', 7, 0], ['Fixed', 2, 0]]],
  ['1.6.8', [['Added', 3, 0], ['Fixed', 3, 0]]],
  ['1.6.7', [['Added', 14, 0], ['Fixed', 3, 0]]],
  ['1.6.6', [['Added', 5, 0], ['Fixed', 2, 0]]],
  ['1.6.5', [['Added', 10, 0], ['Fixed', 9, 0]]],
  ['1.6.4', [['Added', 5, 0], ['Fixed', 4, 0]]],
  ['1.6.3', [['Fixed', 5, 0]]],
  ['1.6.2', [['Added', 7, 0], ['Fixed', 7, 0]]],
  ['1.6.1', [['Added', 14, 0], ['Fixed', 5, 0]]],
  ['1.6.0', [['Added', 5, 0], ['Fixed', 2, 0]]],
  ['1.5.9', [['Added', 2, 0], ['Fixed', 5, 0]]],
  ['1.5.8', [['Added', 3, 3], ['Fixed', 3, 0]]],
  ['1.5.7', [['Added', 5, 0], ['Fixed', 1, 0]]],
];

// The releases as the text lays them out, read from marked's tokens.
function outline(tokens: Token[]) {
  const releases: [string, [string, number, number][]][] = [];
  for (const token of tokens) {
    if (token.type === 'heading' && (token as Tokens.Heading).depth === 2) releases.push([(token as Tokens.Heading).text.replace(/^v/, ''), []]);
    else if (token.type === 'heading' && (token as Tokens.Heading).depth === 3) releases.at(-1)![1].push([(token as Tokens.Heading).text, 0, 0]);
    else if (token.type === 'list') {
      const section = releases.at(-1)![1].at(-1)!;
      const { items } = token as Tokens.List;
      section[1] += items.length;
      section[2] += items.flatMap((item) => item.tokens.filter((t) => t.type === 'list')).reduce((n, l) => n + (l as Tokens.List).items.length, 0);
    }
  }
  return releases;
}

const QUOTED = [
  '- Auto-Update',
  '- Log Retention settings in Settings -> Debug. Choose number of days of logs you want saved, rest will be deleted.',
  '- **Auto-updater popup not rendering Markdown** — The update changelog popup now correctly renders Markdown formatting.',
  '- **Minimum window size reduced** - The minimum app window size has been lowered from 960×600 to 400×300.',
];

describe('changelogText', () => {
  const tokens = new Lexer({ gfm: false }).lex(changelogText);

  it('ends every line with CR LF and opens with its one level-1 heading', () => {
    expect(changelogText.startsWith('# Changelog\r\n')).toBe(true);
    expect(changelogText.endsWith('\r\n')).toBe(true);
    expect(changelogText.replace(/\r\n/g, '')).not.toMatch(/[\r\n]/);
    expect(tokens.filter((t) => t.type === 'heading' && (t as Tokens.Heading).depth === 1)).toHaveLength(1);
  });

  it('holds the 38 releases, newest first, with their subsections and entry counts', () => {
    expect(outline(tokens)).toEqual(RELEASES);
  });

  it('keeps the quoted entries word for word', () => {
    const lines = changelogText.split('\r\n');
    for (const line of QUOTED) expect(lines).toContain(line);
    expect(lines.find((l) => l.includes('**Jellyfin Integration** *(Beta)*'))).toMatch(
      /^- \*\*Jellyfin Integration\*\* \*\(Beta\)\* - Uses the WebUI, playback hands off to the embedded player with full player controls\./,
    );
    const whatsNew = lines.find((l) => l.startsWith('- **What\'s New Modal**'))!;
    expect(whatsNew.startsWith("- **What's New Modal** - Added a What's New popup modal on fresh launch of a new version to display changes that were made, can also check changelogs in ")).toBe(true);
    expect(whatsNew.endsWith('`Settings → About`')).toBe(true);
  });

  it('opens each release with the entry its period names', () => {
    const firsts: Record<string, string> = {
      '2.5.7': '- **Provider connection and account info on screen** - ',
      '2.2.2': '- **Catch-up download** — ',
      '1.7.1': '- **Overlay widgets** — ',
      '1.6.6': '- Bundled ytdlp for better YouTube playback for playlists with youtube links',
      '1.5.7': '- Catchup for providers that provide Catchup Channels',
    };
    for (const [version, start] of Object.entries(firsts)) {
      const section = changelogText.split(`## v${version}\r\n`)[1];
      expect(section.split('\r\n').find((l) => l.startsWith('- '))).toMatch(new RegExp(`^${start.replace(/[*()]/g, '\\$&')}`));
    }
  });
});

describe('ChangelogView', () => {
  it('draws the whole changelog: one list item per entry, bare addresses as text', () => {
    const { container } = render(<ChangelogView markdown={changelogText} />);
    expect(container.querySelectorAll('h2')).toHaveLength(38);
    expect(container.querySelectorAll('h2')[0].textContent).toBe('v2.5.7');
    expect(container.querySelectorAll('a')).toHaveLength(0);
    expect(container.textContent).toContain('Documentation has been updated https://');
  });

  it.each([
    ['<script>alert(1)</script> in an entry', '- <script>alert(1)</script> here', '<script>alert(1)</script> here'],
    ['an HTML block', '<img src=x onerror=alert(1)>', '<img src=x onerror=alert(1)>'],
    ['a code span', 'see `a < b & c`', 'see a < b & c'],
  ])('shows %s as its text', (_name, markdown, text) => {
    const { container } = render(<ChangelogView markdown={markdown} />);
    expect(container.querySelector('script, img')).toBeNull();
    expect(container.textContent).toBe(text);
  });

  it('keeps web links and drops other targets', () => {
    const { container } = render(<ChangelogView markdown={'[site](https://example.invalid/) and [bad](javascript:alert(1))'} />);
    const view = within(container);
    expect(view.getByRole('link', { name: 'site' }).getAttribute('href')).toBe('https://example.invalid/');
    expect(view.queryByRole('link', { name: 'bad' })).toBeNull();
    expect(container.textContent).toBe('site and bad');
  });
});
