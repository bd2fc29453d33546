import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { PRESET_CATALOGUE, THEME_TOKENS, spliceThemeTokens } from '../scripts/theme-tokens.mjs';

const srcDir = dirname(fileURLToPath(import.meta.url));
const TOKENS_FILE = 'theme/tokens.css';
const css = readFileSync(join(srcDir, TOKENS_FILE), 'utf8');

// Reads the declarations straight from the stylesheet text, so what is checked
// is what the browser receives, not what the generator meant to write.
function themeBlocks(text: string): Map<string, Map<string, string>> {
  const blocks = new Map<string, Map<string, string>>();
  const noComments = text.replace(/\/\*[\s\S]*?\*\//g, '');
  for (const m of noComments.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    const ids = [...m[1].matchAll(/\[data-theme="([^"]+)"\]/g)].map((s) => s[1]);
    if (m[1].split(',').some((s) => s.trim() === ':root')) ids.push(':root');
    if (ids.length === 0) continue;
    const decls = new Map<string, string>();
    for (const d of m[2].matchAll(/(--[a-z0-9-]+)\s*:\s*([^;]+);/g)) decls.set(d[1], d[2].trim());
    for (const id of ids) {
      expect(blocks.has(id), `second block for ${id}`).toBe(false);
      blocks.set(id, decls);
    }
  }
  return blocks;
}

const HEX = /^#(?:[0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const RGBA = /^rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*(\d*\.?\d+)\s*)?\)$/;

function isColour(v: string): boolean {
  if (HEX.test(v)) return true;
  const m = RGBA.exec(v);
  if (!m) return false;
  const alpha = m[4] === undefined ? 1 : Number(m[4]);
  return [m[1], m[2], m[3]].every((c) => Number(c) <= 255) && alpha >= 0 && alpha <= 1;
}

// Every colour inside a compound value (border, shadow, gradient).
const embeddedColours = (v: string) => v.match(/#[0-9a-z]+|rgba?\([^)]*\)/gi) ?? [];

const PLAIN_COLOUR_TOKENS = THEME_TOKENS.filter(
  (t) => !['--bg-primary', '--glass-blur', '--glass-saturation', '--glass-border', '--glass-shadow'].includes(t),
);

describe('theme token blocks in the tokens stylesheet', () => {
  const blocks = themeBlocks(css);

  it('is what the generator writes', () => {
    expect(spliceThemeTokens(css)).toBe(css);
  });

  it('has one block per catalogue preset, each with all tokens, and the :root defaults', () => {
    expect(PRESET_CATALOGUE).toHaveLength(83);
    expect(THEME_TOKENS).toHaveLength(23);
    expect(new Set(PRESET_CATALOGUE.map((p) => p.id)).size).toBe(83);
    for (const id of [':root', ...PRESET_CATALOGUE.map((p) => p.id)]) {
      const decls = blocks.get(id);
      expect(decls, `block for ${id}`).toBeDefined();
      expect(THEME_TOKENS.filter((t) => !decls!.has(t)), `tokens missing in ${id}`).toEqual([]);
    }
    expect(blocks.get(':root')).toBe(blocks.get('dark'));
  });

  it('holds only valid colours, blur in px and saturation in percent', () => {
    for (const [id, decls] of blocks) {
      for (const t of PLAIN_COLOUR_TOKENS) expect(isColour(decls.get(t)!), `${id} ${t}: ${decls.get(t)}`).toBe(true);
      for (const [t, v] of decls) {
        if (t.startsWith('--status-')) expect(isColour(v), `${id} ${t}: ${v}`).toBe(true);
        for (const c of embeddedColours(v)) expect(isColour(c), `${id} ${t}: ${c}`).toBe(true);
      }
      expect(decls.get('--glass-blur')).toMatch(/^\d+px$/);
      expect(decls.get('--glass-saturation')).toMatch(/^\d+%$/);
      expect(decls.get('--glass-border')).toMatch(/^1px solid /);
    }
  });

  it('follows the catalogue accent and background of every preset', () => {
    for (const p of PRESET_CATALOGUE) {
      const d = blocks.get(p.id)!;
      expect(d.get('--accent-primary'), p.id).toBe(p.accent);
      expect(d.get('--text-accent'), p.id).toBe(p.accent);
      expect([1, 2, 3].map((i) => d.get(`--bg-gradient-${i}`)), p.id).toEqual(p.background);
      if (p.id !== 'dark-slate' && !p.id.startsWith('solid-')) {
        expect(d.get('--bg-primary'), p.id).toBe(p.background[0]);
      }
    }
  });

  it('keeps the family rules', () => {
    const alphaOf = (v: string) => Number(RGBA.exec(v)![4]);
    const px = (v: string) => parseInt(v, 10);
    const glass = PRESET_CATALOGUE.filter((p) => p.id.startsWith('glass-'));
    const solid = PRESET_CATALOGUE.filter((p) => p.id.startsWith('solid-'));
    const black = PRESET_CATALOGUE.filter((p) => p.id.startsWith('dark-') && p.id !== 'dark-slate');
    expect([glass.length, solid.length, black.length + 1]).toEqual([29, 39, 13]);
    for (const p of glass) {
      const d = blocks.get(p.id)!;
      expect(alphaOf(d.get('--surface-color')!), p.id).toBeGreaterThanOrEqual(0.45);
      expect(alphaOf(d.get('--surface-color')!), p.id).toBeLessThanOrEqual(0.55);
      expect(px(d.get('--glass-blur')!), p.id).toBeGreaterThanOrEqual(18);
      expect(px(d.get('--glass-blur')!), p.id).toBeLessThanOrEqual(25);
      expect(px(d.get('--glass-saturation')!), p.id).toBeGreaterThanOrEqual(140);
      expect(px(d.get('--glass-saturation')!), p.id).toBeLessThanOrEqual(180);
    }
    const strongest = glass.filter((p) => blocks.get(p.id)!.get('--glass-blur') === '25px');
    expect(strongest.every((p) => blocks.get(p.id)!.get('--glass-saturation') === '180%')).toBe(true);
    expect(strongest).toHaveLength(14);
    for (const p of solid) {
      const d = blocks.get(p.id)!;
      expect(alphaOf(d.get('--surface-color')!), p.id).toBe(0.85);
      expect([d.get('--glass-blur'), d.get('--glass-saturation')], p.id).toEqual(['0px', '100%']);
    }
    for (const p of black) {
      const d = blocks.get(p.id)!;
      expect(d.get('--bg-primary'), p.id).toBe('#080808');
      expect([d.get('--glass-blur'), d.get('--glass-saturation')], p.id).toEqual(['0px', '100%']);
      for (const t of ['--status-live', '--status-recording', '--status-new']) expect(d.get(t), p.id).toBe(p.accent);
    }
    expect(blocks.get('dark-slate')!.get('--status-new')).toBe('#6B7A99');
  });

  it.each([
    ['dark', '--surface-glow', 'rgba(0, 212, 255, .15)'],
    ['dark', '--status-danger-text', '#ff6b6b'],
    ['light', '--accent-secondary', '#004499'],
    ['light', '--status-info', '#6d28d9'],
    ['light', '--glass-shadow', '0 8px 32px rgba(0, 0, 0, .15)'],
    ['glass-ocean', '--glass-shadow', '0 8px 32px rgba(0, 50, 100, .4), 0 0 0 1px rgba(100, 200, 255, .15) inset'],
    ['glass-ocean', '--glass-blur', '20px'],
    ['glass-ocean', '--text-muted', 'rgba(150, 200, 255, .6)'],
    ['solid-aurora', '--bg-primary', 'linear-gradient(135deg, #0d2818 0%, #164a40 25%, #1a5c5c 50%, #1a4a6b 75%, #1a2a5c 100%)'],
    ['solid-aurora', '--surface-color', 'rgba(25, 75, 65, .85)'],
    ['solid-midnight', '--bg-primary', 'linear-gradient(135deg, #1a0b2e 0%, #2d1b4e 50%, #1a0b2e 100%)'],
    ['solid-rainbow', '--bg-primary',
      'linear-gradient(135deg, #2d1a3d 0%, #3d1a5c 15%, #5c2a6b 30%, #6b4a3d 45%, #5c6b2a 60%, #2a6b5c 75%, #1a3a5c 90%, #2d1a4a 100%)'],
    ['solid-zengarden', '--bg-primary',
      'linear-gradient(135deg, #1a2d1a 0%, #2d4a35 20%, #4a5c3d 40%, #6b6b4a 60%, #5c4a6b 80%, #3d2d4a 100%)'],
    ['dark-slate', '--bg-primary', '#181a1c'],
    ['dark-slate', '--glass-blur', '22px'],
  ])('%s sets %s to %s', (id, token, value) => {
    expect(blocks.get(id)!.get(token)).toBe(value);
  });
});

// Every stylesheet of the interface, by its path under src/. The phone's
// companion page (remote/phone/) is a document of its own, served to phones
// with its own skins, so the desktop theme's rules do not bind it.
const sheets = (readdirSync(srcDir, { recursive: true }) as string[])
  .filter((path) => path.endsWith('.css'))
  .map((path) => path.split('\\').join('/'))
  .filter((path) => !path.startsWith('remote/phone/'))
  .sort()
  .map((path) => ({ path, text: readFileSync(join(srcDir, path), 'utf8') }));

// The version sheets (theme/stylesheets/) are looks of their own, loaded at
// run time: like the tokens file they may define colours, but only as custom
// properties.
const isVersionSheet = (path: string) => path.startsWith('theme/stylesheets/');

interface Rule {
  selectors: string[];
  declarations: { property: string; value: string }[];
}

// The innermost blocks of a sheet (a rule inside @media counts as a rule),
// without comments.
function rulesOf(text: string): Rule[] {
  const noComments = text.replace(/\/\*[\s\S]*?\*\//g, '');
  return [...noComments.matchAll(/([^{}]+)\{([^{}]*)\}/g)].map((m) => ({
    selectors: m[1].split(',').map((sel) => sel.trim()),
    declarations: [...m[2].matchAll(/([-a-z]+)\s*:\s*([^;]+)/g)].map((d) => ({ property: d[1], value: d[2].trim() })),
  }));
}

const NAMED_COLOURS = 'white|black|red|green|blue|yellow|orange|purple|pink|gray|grey|silver|gold|navy|teal|maroon|lime|aqua|fuchsia|olive';
const LITERAL_COLOUR = new RegExp(`#[0-9a-f]{3,8}\\b|\\b(?:rgba?|hsla?)\\(|(?<![\\w-])(?:${NAMED_COLOURS})(?![\\w-])`, 'i');

describe('the stylesheets of the interface', () => {
  it('are found, the tokens file among them', () => {
    expect(sheets.map((s) => s.path)).toContain(TOKENS_FILE);
    expect(sheets.length).toBeGreaterThan(10);
  });

  it('are each listed once in the cascade order of styles.ts, the version sheets loaded by URL aside', () => {
    const listed = [...readFileSync(join(srcDir, 'styles.ts'), 'utf8').matchAll(/^import '\.\/([^']+\.css)';$/gm)].map((m) => m[1]);
    const expected = sheets.map((s) => s.path).filter((path) => !isVersionSheet(path));
    expect([...listed].sort()).toEqual([...expected].sort());
    expect(new Set(listed).size).toBe(listed.length);
  });

  it('spell no colour outside the theme tokens', () => {
    const found: string[] = [];
    for (const { path, text } of sheets) {
      if (path === TOKENS_FILE) continue;
      for (const rule of rulesOf(text)) {
        for (const { property, value } of rule.declarations) {
          if (isVersionSheet(path) && property.startsWith('--')) continue;
          if (LITERAL_COLOUR.test(value)) found.push(`${path}: ${rule.selectors.join(', ')} { ${property}: ${value} }`);
        }
      }
    }
    expect(found).toEqual([]);
  });

  it('never take the focus outline away: a focused control shows the one focus ring', () => {
    const found: string[] = [];
    for (const { path, text } of sheets) {
      for (const rule of rulesOf(text)) {
        for (const { property, value } of rule.declarations) {
          if (property !== 'outline') continue;
          // Only where focus is not shown anyway may the outline be none.
          const hidden = /^(?:none|0)$/.test(value) && !rule.selectors.every((sel) => sel.includes(':not(:focus-visible)'));
          const focusRule = rule.selectors.some((sel) => /:focus(?:-visible|-within)?\b/.test(sel));
          if (hidden || (focusRule && value !== 'var(--focus-ring)')) {
            found.push(`${path}: ${rule.selectors.join(', ')} { outline: ${value} }`);
          }
        }
      }
    }
    expect(found).toEqual([]);
  });

  it('space padding, margins and gaps by the scale wherever a step has the size', () => {
    const steps = new Map([...css.matchAll(/(--space-\d+):\s*(\d+px);/g)].map((m) => [m[2], m[1]]));
    expect([...steps.keys()]).toContain('8px');
    const found: string[] = [];
    for (const { path, text } of sheets) {
      for (const rule of rulesOf(text)) {
        for (const { property, value } of rule.declarations) {
          if (!/^(?:padding|margin)(?:-[a-z-]+)?$|^(?:row-|column-)?gap$/.test(property)) continue;
          for (const size of value.match(/(?<![\w.-])\d+px/g) ?? []) {
            if (steps.has(size)) found.push(`${path}: ${rule.selectors.join(', ')} { ${property}: ${value} } (${steps.get(size)})`);
          }
        }
      }
    }
    expect(found).toEqual([]);
  });

  it('checks what it is meant to: a literal colour and a taken-away ring are seen', () => {
    const [rule] = rulesOf('/* #fff */ .a:focus-visible, .b:hover { color: rgba(0, 0, 0, .5); outline: none }');
    expect(rule.selectors).toEqual(['.a:focus-visible', '.b:hover']);
    expect(rule.declarations.map((d) => LITERAL_COLOUR.test(d.value))).toEqual([true, false]);
    expect(['var(--text-primary)', 'white-space', '#abc', 'White', 'hsl(0 0% 0%)'].map((v) => LITERAL_COLOUR.test(v))).toEqual([
      false,
      false,
      true,
      true,
      true,
    ]);
  });
});
