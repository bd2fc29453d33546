// Writes the theme token blocks of src/theme/tokens.css: the :root defaults and one
// [data-theme] block per preset. The four hand-tuned presets are spelled out in
// FULL_SETS; every other preset is derived from its accent and background
// colours by the rules of its family, so adding a preset is one catalogue row.
//
//   node scripts/theme-tokens.mjs          rewrite the block in src/theme/tokens.css
//   node scripts/theme-tokens.mjs --check  exit 1 when the block is stale

import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
// The catalogue sits with the page's theme code, which lists the same presets in its picker.
import { PRESET_CATALOGUE } from '../src/theme/presetCatalogue.mjs';

export const THEME_TOKENS = [
  '--bg-primary', '--bg-secondary', '--bg-tertiary', '--bg-overlay',
  '--surface-color', '--surface-hover', '--surface-active', '--surface-border', '--surface-glow',
  '--text-primary', '--text-secondary', '--text-muted', '--text-accent',
  '--accent-primary', '--accent-secondary', '--accent-glow',
  '--glass-blur', '--glass-saturation', '--glass-border', '--glass-shadow',
  '--bg-gradient-1', '--bg-gradient-2', '--bg-gradient-3',
];

export { PRESET_CATALOGUE };

// The glass presets drawn as neon signs: the strongest blur and saturation.
const NEON_GLASS = new Set([
  'glass-neon', 'glass-miami', 'glass-electric', 'glass-hotpink', 'glass-lime', 'glass-orange',
  'glass-red', 'glass-yellow', 'glass-violet', 'glass-coral-neon', 'glass-turquoise',
  'glass-magenta', 'glass-chartreuse', 'glass-indigo',
]);

const FULL_SETS = {
  dark: [
    '#1a1a1a', 'rgba(30, 30, 30, .95)', 'rgba(40, 40, 40, .9)', 'rgba(0, 0, 0, .85)',
    'rgba(40, 40, 40, .85)', 'rgba(60, 60, 60, .9)', 'rgba(80, 80, 80, .95)',
    'rgba(255, 255, 255, .1)', 'rgba(0, 212, 255, .15)',
    '#ffffff', 'rgba(255, 255, 255, .7)', 'rgba(255, 255, 255, .5)', '#00d4ff',
    '#00d4ff', '#0099cc', 'rgba(0, 212, 255, .4)',
    '0px', '100%', '1px solid rgba(255, 255, 255, .1)', '0 8px 32px rgba(0, 0, 0, .5)',
    '#1a1a1a', '#2d2d2d', '#1a1a1a',
  ],
  light: [
    '#f5f5f5', 'rgba(255, 255, 255, .95)', 'rgba(240, 240, 240, .9)', 'rgba(0, 0, 0, .6)',
    'rgba(255, 255, 255, .85)', 'rgba(245, 245, 245, .95)', 'rgba(230, 230, 230, .98)',
    'rgba(0, 0, 0, .1)', 'rgba(0, 150, 200, .2)',
    '#1a1a1a', 'rgba(0, 0, 0, .7)', 'rgba(0, 0, 0, .5)', '#0066cc',
    '#0066cc', '#004499', 'rgba(0, 102, 204, .3)',
    '0px', '100%', '1px solid rgba(0, 0, 0, .1)', '0 8px 32px rgba(0, 0, 0, .15)',
    '#f5f5f5', '#ffffff', '#e8e8e8',
  ],
  'glass-ocean': [
    '#0a1628', 'rgba(16, 42, 67, .65)', 'rgba(22, 58, 90, .6)', 'rgba(5, 20, 40, .75)',
    'rgba(20, 50, 80, .45)', 'rgba(30, 70, 110, .55)', 'rgba(40, 90, 140, .65)',
    'rgba(100, 200, 255, .25)', 'rgba(0, 200, 255, .25)',
    '#ffffff', 'rgba(200, 230, 255, .85)', 'rgba(150, 200, 255, .6)', '#00e5ff',
    '#00e5ff', '#00b8d4', 'rgba(0, 229, 255, .5)',
    '20px', '150%', '1px solid rgba(100, 200, 255, .3)',
    '0 8px 32px rgba(0, 50, 100, .4), 0 0 0 1px rgba(100, 200, 255, .15) inset',
    '#0a1628', '#1a3a5c', '#0d2137',
  ],
  'solid-aurora': [
    'linear-gradient(135deg, #0d2818 0%, #164a40 25%, #1a5c5c 50%, #1a4a6b 75%, #1a2a5c 100%)',
    'rgba(20, 60, 50, .9)', 'rgba(30, 90, 80, .85)', 'rgba(13, 40, 24, .9)',
    'rgba(25, 75, 65, .85)', 'rgba(35, 105, 90, .9)', 'rgba(45, 135, 115, .95)',
    'rgba(100, 230, 200, .25)', 'rgba(100, 255, 218, .3)',
    '#ffffff', 'rgba(220, 255, 240, .9)', 'rgba(150, 220, 200, .7)', '#64ffda',
    '#64ffda', '#00bfa5', 'rgba(100, 255, 218, .4)',
    '0px', '100%', '1px solid rgba(100, 230, 200, .2)', '0 8px 32px rgba(10, 60, 50, .4)',
    '#0d2818', '#164a40', '#1a2a5c',
  ],
};

// Status colours of the default theme; the light theme needs darker ones to
// stay readable on its pale surfaces.
const DARK_STATUS = {
  '--status-live': '#e74c3c', '--status-recording': '#e74c3c', '--status-new': '#2ecc71',
  '--status-success': '#22c55e', '--status-warning': '#f59e0b', '--status-danger': '#ef4444',
  '--status-info': '#a855f7',
  '--status-success-text': '#4caf50', '--status-warning-text': '#ffaa44',
  '--status-danger-text': '#ff6b6b',
};
const LIGHT_STATUS = {
  '--status-success': '#166534', '--status-warning': '#92400e', '--status-danger': '#b91c1c',
  '--status-info': '#6d28d9',
  '--status-success-text': '#166534', '--status-warning-text': '#92400e',
  '--status-danger-text': '#b91c1c',
};

// Rainbow's stops crowd towards the start so its last colour keeps a wider band.
const RAINBOW_STOPS = [0, 15, 30, 45, 60, 75, 90, 100];

const rgb = (hex) => {
  const h = hex.slice(1);
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16));
};
const mix = (a, b, t) => a.map((v, i) => Math.round(v + (b[i] - v) * t));
const scale = (c, f) => c.map((v) => Math.min(255, Math.round(v * f)));
const hex = (c) => '#' + c.map((v) => v.toString(16).padStart(2, '0')).join('');
const alpha = (a) => String(a).replace(/^0\./, '.');
const rgba = (c, a) => `rgba(${c.join(', ')}, ${alpha(a)})`;
const WHITE = [255, 255, 255];
const BLACK = [0, 0, 0];

function gradient(stops, positions) {
  const at = positions ?? stops.map((_, i) => Math.round((i * 100) / (stops.length - 1)));
  return `linear-gradient(135deg, ${stops.map((s, i) => `${s} ${at[i]}%`).join(', ')})`;
}

function accentOnBlack(p) {
  const a = rgb(p.accent);
  return {
    tokens: [
      '#080808', 'rgba(17, 17, 17, .95)', 'rgba(24, 24, 24, .95)', 'rgba(0, 0, 0, .88)',
      'rgba(18, 18, 18, .95)', 'rgba(28, 28, 28, .96)', 'rgba(38, 38, 38, .98)',
      rgba(a, 0.22), rgba(a, 0.15),
      '#ffffff', 'rgba(255, 255, 255, .7)', 'rgba(255, 255, 255, .5)', p.accent,
      p.accent, hex(scale(a, 0.75)), rgba(a, 0.4),
      '0px', '100%', `1px solid ${rgba(a, 0.2)}`, `0 8px 32px rgba(0, 0, 0, .6), 0 0 16px ${rgba(a, 0.08)}`,
      ...p.background,
    ],
    extra: { '--status-live': p.accent, '--status-recording': p.accent, '--status-new': p.accent },
  };
}

function darkSlate(p) {
  const a = rgb(p.accent);
  const second = '#6B7A99';
  return {
    tokens: [
      '#181a1c', 'rgba(30, 32, 35, .9)', 'rgba(40, 43, 47, .85)', 'rgba(10, 11, 12, .85)',
      'rgba(255, 255, 255, .05)', 'rgba(255, 255, 255, .08)', 'rgba(255, 255, 255, .12)',
      'rgba(255, 255, 255, .1)', rgba(a, 0.15),
      '#ffffff', 'rgba(255, 255, 255, .7)', 'rgba(255, 255, 255, .5)', p.accent,
      p.accent, second, rgba(a, 0.35),
      '22px', '150%', '1px solid rgba(255, 255, 255, .1)', '0 8px 32px rgba(0, 0, 0, .45)',
      ...p.background,
    ],
    extra: { '--status-live': p.accent, '--status-recording': p.accent, '--status-new': second },
  };
}

function glass(p) {
  const a = rgb(p.accent);
  const g1 = rgb(p.background[0]);
  const neon = NEON_GLASS.has(p.id);
  return {
    tokens: [
      p.background[0], rgba(mix(g1, a, 0.08), 0.65), rgba(mix(g1, a, 0.14), 0.6), rgba(scale(g1, 0.6), 0.75),
      rgba(mix(g1, a, 0.12), 0.5), rgba(mix(g1, a, 0.2), 0.55), rgba(mix(g1, a, 0.3), 0.65),
      rgba(a, 0.25), rgba(a, 0.25),
      '#ffffff', rgba(mix(WHITE, a, 0.15), 0.85), rgba(mix(WHITE, a, 0.35), 0.6), p.accent,
      p.accent, hex(scale(a, 0.8)), rgba(a, 0.5),
      neon ? '25px' : '20px', neon ? '180%' : '160%', `1px solid ${rgba(a, 0.3)}`,
      `0 8px 32px ${rgba(scale(g1, 0.5), 0.5)}, 0 0 0 1px ${rgba(a, 0.15)} inset`,
      ...p.background,
    ],
  };
}

function solid(p) {
  const a = rgb(p.accent);
  const g1 = rgb(p.background[0]);
  const primary =
    p.id === 'solid-midnight'
      ? gradient(['#1a0b2e', '#2d1b4e', '#1a0b2e'])
      : gradient(p.preview, p.id === 'solid-rainbow' ? RAINBOW_STOPS : undefined);
  return {
    tokens: [
      primary, rgba(mix(g1, a, 0.1), 0.9), rgba(mix(g1, a, 0.18), 0.85), rgba(g1, 0.9),
      rgba(mix(g1, a, 0.14), 0.85), rgba(mix(g1, a, 0.22), 0.9), rgba(mix(g1, a, 0.32), 0.95),
      rgba(a, 0.25), rgba(a, 0.3),
      '#ffffff', rgba(mix(WHITE, a, 0.12), 0.9), rgba(mix(WHITE, a, 0.3), 0.7), p.accent,
      p.accent, hex(scale(a, 0.75)), rgba(a, 0.4),
      '0px', '100%', `1px solid ${rgba(a, 0.2)}`, `0 8px 32px ${rgba(mix(g1, BLACK, 0.3), 0.4)}`,
      ...p.background,
    ],
  };
}

export function presetTokens(p) {
  let made;
  if (FULL_SETS[p.id]) made = { tokens: FULL_SETS[p.id] };
  else if (p.id === 'dark-slate') made = darkSlate(p);
  else if (p.id.startsWith('dark-')) made = accentOnBlack(p);
  else if (p.id.startsWith('glass-')) made = glass(p);
  else if (p.id.startsWith('solid-')) made = solid(p);
  else throw new Error(`no family for theme preset ${p.id}`);
  const out = Object.fromEntries(THEME_TOKENS.map((t, i) => [t, made.tokens[i]]));
  if (p.id === 'dark') Object.assign(out, DARK_STATUS);
  if (p.id === 'light') Object.assign(out, LIGHT_STATUS);
  return Object.assign(out, made.extra ?? {});
}

export const BEGIN = '/* ---- theme tokens: generated by scripts/theme-tokens.mjs, edit there ---- */';
export const END = '/* ---- end of theme tokens ---- */';

export function renderThemeTokens() {
  const blocks = PRESET_CATALOGUE.map((p) => {
    const selector = p.id === 'dark' ? ':root,\n[data-theme="dark"]' : `[data-theme="${p.id}"]`;
    const body = Object.entries(presetTokens(p))
      .map(([k, v]) => `  ${k}: ${v};`)
      .join('\n');
    return `${selector} {\n${body}\n}`;
  });
  return `${BEGIN}\n\n${blocks.join('\n\n')}\n\n${END}`;
}

export function spliceThemeTokens(css) {
  const from = css.indexOf(BEGIN);
  const to = css.indexOf(END);
  if (from < 0 || to < from) throw new Error('tokens.css has no theme token markers');
  return css.slice(0, from) + renderThemeTokens() + css.slice(to + END.length);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const file = fileURLToPath(new URL('../src/theme/tokens.css', import.meta.url));
  const css = readFileSync(file, 'utf8');
  const next = spliceThemeTokens(css);
  if (process.argv.includes('--check')) {
    if (next !== css) {
      console.error('src/theme/tokens.css theme tokens are stale: run node scripts/theme-tokens.mjs');
      process.exit(1);
    }
  } else if (next !== css) {
    writeFileSync(file, next);
  }
}
