// No screen types an English text into its markup: every word a user reads or
// hears comes from the tables through t(...), so that every language shows it.
// The check reads each component with the TypeScript compiler and reports the
// words it finds in JSX text, in the attributes that carry text, in the text
// fields of the objects a component hands on (menu items, pills) and in the
// text arguments of the toast and dialog calls.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';
import { NAMESPACES } from './index';

/** The names whose value is shown or read out as text: of attributes and props, of object fields and of parameters. */
const TEXT_ATTRIBUTES = new Set([
  'alt',
  'aria-description',
  'aria-label',
  'aria-placeholder',
  'aria-roledescription',
  'aria-valuetext',
  'cancelText',
  'confirmText',
  'description',
  'empty',
  'header',
  'heading',
  'hint',
  'inputPlaceholder',
  'label',
  'message',
  'neutralText',
  'placeholder',
  'text',
  'title',
  'tooltip',
]);

/**
 * The calls that show a text they are given, with the positions of their text
 * arguments: the toast, and the dialog shortcuts of useModalDialog.
 */
const TEXT_ARGUMENTS: ReadonlyMap<string, readonly number[]> = new Map([
  ['addToast', [0]],
  ['showInfo', [0, 1, 2]],
  ['showSuccess', [0, 1, 2]],
  ['showError', [0, 1, 2]],
  ['showConfirm', [0, 1, 4, 5]],
  ['showConfirmThree', [0, 1, 5, 6, 7]],
  ['showPrompt', [0, 1, 4, 6, 7]],
]);

/**
 * Texts that stay as they are, each with the reason. An entry without texts
 * covers its whole file.
 */
const ALLOWED: readonly { file: string; texts?: readonly string[]; reason: string }[] = [
  {
    file: 'shell/ErrorBoundary.tsx',
    reason:
      'the recovery screen after a render failure sits outside the translation provider and depends on nothing that may have failed, so its texts are fixed English',
  },
  {
    file: 'settings/exportImport/DbHealthSection.tsx',
    reason: 'the database health check is a diagnostic whose texts are fixed English in every language, so reports read alike',
  },
  {
    file: 'sources/editor/SourceFormView.tsx',
    texts: ['http://example.com/playlist.m3u', 'http://example.com:8080', 'http://example.com/c/', '00:1A:79:12:34:56'],
    reason: 'example addresses and an example MAC address as field placeholders: the form of a value, not words',
  },
  {
    file: 'calendar/ShowNotificationsModal.tsx',
    texts: ['*NEW*'],
    reason: 'the marker the watchlist rows it adds carry in their titles, shown as it will stand there',
  },
  {
    file: 'sources/editor/GlobalEpgLinks.tsx',
    texts: ['https://'],
    reason: 'the address scheme the link field expects, as its placeholder',
  },
  {
    file: 'settings/proxy/ProxySections.tsx',
    texts: ['--http-proxy', 'socks5h://'],
    reason: "the player's option name and the address scheme the proxy answers name, shown as code inside the translated answer",
  },
  {
    file: 'channelProbe/ProbeResultsTable.tsx',
    texts: ['HTTP', 'UA'],
    reason: 'the protocol name before a status code, and the short name of a user agent on the compact row button whose title is translated',
  },
  {
    file: 'player/NowPlayingBar.tsx',
    texts: ['x', 'HDR'],
    reason: 'the speed notation (1.5x) the translated speed title also uses, and the name of the picture format on its toggle',
  },
  {
    file: 'player/NowPlayingClassic.tsx',
    texts: ['⏮ TimeShift'],
    reason: 'the name of the player mode on its switch, which has no translated text and stays English',
  },
  {
    file: 'settings/subtitles/SubtitleAccounts.tsx',
    texts: ['VIP'],
    reason: "the subtitle service's own name for the account kind, shown as its mark beside the signed-in user and not translated",
  },
  {
    file: 'multiview/CanvasCell.tsx',
    texts: ['LIBMPV'],
    reason: "the name of the viewer's player engine on its badge, which has no translated text",
  },
  {
    file: 'multiview/LayoutPicker.tsx',
    texts: ['MPV', 'HLS'],
    reason: 'the names of the viewer engines on their pills, which have no translated text',
  },
  {
    file: 'multiview/HlsCell.tsx',
    texts: ['HLS', 'MPV', 'Right-click a channel → Send to Viewer'],
    reason: "the engine names on the badge and on the offer of the other engine, and an empty viewer's hint, which has no key in the tables",
  },
  {
    file: 'multiview/MultiviewOverlay.tsx',
    texts: ['Right-click a channel → Send to Viewer'],
    reason: "an empty viewer's hint, which has no key in the tables and stays English until one is added",
  },
  {
    file: 'vod/MediaCard.tsx',
    texts: ['S E'],
    reason: 'the season and episode notation (S1 E2), written the same way into the watch history and the player',
  },
];

/** Whether a text holds a letter of any script: digits, symbols and punctuation are not language. */
const hasWord = (text: string) => /\p{L}/u.test(text);

interface LiteralText {
  line: number;
  text: string;
}

/** A translation address such as 'settings:sources.backupUrls': a key handed on, not a text. */
const isAddress = (text: string) => {
  const colon = text.indexOf(':');
  return colon > 0 && NAMESPACES.includes(text.slice(0, colon)) && /^[\w.-]+$/.test(text.slice(colon + 1));
};

/** The name a call is made by: `showPrompt` of `modal.showPrompt(...)`, `shown` of `shown(...)`. */
function calleeName(call: ts.CallExpression): string | undefined {
  const callee = call.expression;
  if (ts.isIdentifier(callee)) return callee.text;
  if (ts.isPropertyAccessExpression(callee)) return callee.name.text;
  return undefined;
}

/**
 * The literal words of one component's source, with their lines. A call ends
 * the search (t('key') is the way texts arrive) unless it is one that shows
 * its arguments; a comparison or a switch case holds program values, not
 * texts. Conditions, templates and the constants of the file are followed,
 * since each branch may be shown, and so are the text parameters of the
 * file's own functions (a menu's `item(key, label, action)`).
 */
function literalTexts(fileName: string, source: string): LiteralText[] {
  const file = ts.createSourceFile(fileName, source, ts.ScriptTarget.Latest, true, ts.ScriptKind.TSX);
  const constants = new Map<string, ts.Expression>();
  const textParameters = new Map<string, number[]>([...TEXT_ARGUMENTS].map(([name, at]) => [name, [...at]]));
  const collect = (node: ts.Node): void => {
    const named = (name: ts.BindingName | undefined, parameters: ts.NodeArray<ts.ParameterDeclaration>) => {
      if (name === undefined || !ts.isIdentifier(name)) return;
      const at = parameters.flatMap((parameter, index) => (TEXT_ATTRIBUTES.has(parameter.name.getText(file)) ? [index] : []));
      if (at.length > 0) textParameters.set(name.text, at);
    };
    if (ts.isFunctionDeclaration(node)) named(node.name, node.parameters);
    else if (ts.isVariableDeclaration(node) && ts.isIdentifier(node.name) && node.initializer !== undefined) {
      const value = node.initializer;
      if (ts.isArrowFunction(value) || ts.isFunctionExpression(value)) named(node.name, value.parameters);
      else constants.set(node.name.text, value);
    }
    ts.forEachChild(node, collect);
  };
  collect(file);

  const found: LiteralText[] = [];
  const report = (node: ts.Node, text: string) => {
    const shown = text.replace(/\s+/g, ' ').trim();
    if (hasWord(shown) && !isAddress(shown)) found.push({ line: file.getLineAndCharacterOfPosition(node.getStart(file)).line + 1, text: shown });
  };

  // The texts an expression may yield as it stands.
  const followed = new Set<string>();
  const shownBy = (node: ts.Expression | undefined): void => {
    if (node === undefined) return;
    if (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) report(node, node.text);
    else if (ts.isTemplateExpression(node)) {
      report(node, [node.head.text, ...node.templateSpans.map((span) => span.literal.text)].join(' '));
      for (const span of node.templateSpans) shownBy(span.expression);
    } else if (ts.isIdentifier(node)) {
      const value = constants.get(node.text);
      if (value !== undefined && !followed.has(node.text)) {
        followed.add(node.text);
        shownBy(value);
      }
    } else if (ts.isParenthesizedExpression(node) || ts.isAsExpression(node) || ts.isSatisfiesExpression(node)) shownBy(node.expression);
    else if (ts.isConditionalExpression(node)) {
      shownBy(node.whenTrue);
      shownBy(node.whenFalse);
    } else if (ts.isBinaryExpression(node)) {
      const operator = node.operatorToken.kind;
      if (operator === ts.SyntaxKind.AmpersandAmpersandToken) shownBy(node.right);
      else if (operator === ts.SyntaxKind.BarBarToken || operator === ts.SyntaxKind.QuestionQuestionToken || operator === ts.SyntaxKind.PlusToken) {
        shownBy(node.left);
        shownBy(node.right);
      }
    }
  };

  const visit = (node: ts.Node): void => {
    if (ts.isJsxText(node)) report(node, node.text);
    else if (ts.isJsxExpression(node) && (ts.isJsxElement(node.parent) || ts.isJsxFragment(node.parent))) shownBy(node.expression);
    else if (ts.isJsxAttribute(node) && TEXT_ATTRIBUTES.has(node.name.getText(file))) {
      const value = node.initializer;
      if (value !== undefined && ts.isStringLiteral(value)) report(value, value.text);
      else if (value !== undefined && ts.isJsxExpression(value)) shownBy(value.expression);
    } else if (ts.isPropertyAssignment(node) && TEXT_ATTRIBUTES.has(node.name.getText(file))) shownBy(node.initializer);
    else if (ts.isCallExpression(node)) {
      const at = textParameters.get(calleeName(node) ?? '') ?? [];
      for (const index of at) shownBy(node.arguments[index]);
    }
    ts.forEachChild(node, visit);
  };
  visit(file);
  return found.sort((a, b) => a.line - b.line);
}

const here = dirname(fileURLToPath(import.meta.url));
const srcDir = join(here, '..');

function components(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return components(path);
    return name.endsWith('.tsx') && !name.endsWith('.test.tsx') ? [path] : [];
  });
}

describe('the literal texts of the screens', () => {
  const found = components(srcDir).map((path) => {
    const file = relative(srcDir, path).split(sep).join('/');
    return { file, texts: literalTexts(file, readFileSync(path, 'utf8')) };
  });

  it('leaves no word typed into a component', () => {
    const unread: string[] = [];
    for (const { file, texts } of found) {
      for (const { line, text } of texts) {
        const allowed = ALLOWED.some((entry) => entry.file === file && (entry.texts === undefined || entry.texts.includes(text)));
        if (!allowed) unread.push(`${file}:${line}: ${JSON.stringify(text)}`);
      }
    }
    expect(unread).toEqual([]);
  });

  it('allows only texts that are still there, each with its reason', () => {
    for (const entry of ALLOWED) {
      expect(entry.reason, entry.file).not.toBe('');
      const shown = found.find(({ file }) => file === entry.file)?.texts.map(({ text }) => text);
      expect(shown, entry.file).toBeDefined();
      for (const text of entry.texts ?? []) expect(shown, `${entry.file}: ${text}`).toContain(text);
    }
  });
});

describe('literalTexts', () => {
  const planted = [
    "import { useTranslation } from 'react-i18next';",
    'function item(key: string, label: string) { return { key, label }; }',
    'export function Card({ busy, name, modal }: CardProps) {',
    '  const { t } = useTranslation();',
    "  const tip = busy ? 'Busy' : t('common:ready');",
    "  const items = [item('open', 'Open card'), { key: 'next', label: 'Next card' }, item('done', t('common:done'))];",
    "  const rename = () => modal.showPrompt('Rename card', undefined, () => undefined);",
    '  return (',
    '    <div className="card-box" role="dialog" title={tip} aria-hidden="true" onClick={rename}>',
    '      <span>Esc to close</span>',
    "      <input placeholder=\"Name...\" aria-label={t('common:name')} type=\"search\" />",
    "      {busy && 'Saving…'}",
    '      {`Ch. ${name}`}',
    "      <b>{t('common:done')} × {items.length} — ★</b>",
    "      {name === 'Favorites' ? '▶' : null}",
    '    </div>',
    '  );',
    '}',
  ].join('\n');

  it('reports each planted word with its line, and nothing that is a key, a symbol or a program value', () => {
    expect(literalTexts('Card.tsx', planted)).toEqual([
      { line: 5, text: 'Busy' },
      { line: 6, text: 'Open card' },
      { line: 6, text: 'Next card' },
      { line: 7, text: 'Rename card' },
      { line: 10, text: 'Esc to close' },
      { line: 11, text: 'Name...' },
      { line: 12, text: 'Saving…' },
      { line: 13, text: 'Ch.' },
    ]);
  });

  it.each([
    ['a translated child', "const a = <p>{t('common:done')}</p>;"],
    ['symbols only', "const a = <p>{open ? '▾' : '▸'} × 2 — 10 %</p>;"],
    ['a class name', "const a = <p className={on ? 'row active' : 'row'} />;"],
    ['a key handed to a menu', "const items = [{ key: 'rename', label: t('live:rename') }];"],
    ['a word in a comparison', "const a = <p>{kind === 'movie' && <b>★</b>}</p>;"],
  ])('finds nothing in %s', (_name, source) => {
    expect(literalTexts('Sample.tsx', source)).toEqual([]);
  });
});
