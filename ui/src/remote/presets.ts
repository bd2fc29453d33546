// The phone remote's presets: its skins, tabs and button actions with the
// texts and colours the companion page and the layout editor show. The page
// speaks English only, so the texts live here rather than in the locales.

export interface SkinPreset {
  id: string;
  name: string;
  description: string;
  /** A CSS background: a colour or a gradient. */
  background: string;
  accent: string;
  secondary: string;
}

const gradient = (from: string, to: string) => `linear-gradient(135deg, ${from}, ${to})`;

export const SKINS: readonly SkinPreset[] = [
  { id: 'modern', name: 'Modern Glass', description: 'Sleek dark glassmorphism with cyan and violet gradients', background: gradient('#07090e', '#0f172a'), accent: '#38bdf8', secondary: '#818cf8' },
  { id: 'oled', name: 'OLED Pure Black', description: 'Pitch-black background with high-contrast crisp borders', background: '#000000', accent: '#00e5ff', secondary: '#ffffff' },
  { id: 'cyberpunk', name: 'Cyberpunk Neon', description: 'Electric magenta and cyan neon glow on dark obsidian', background: gradient('#0d0614', '#1a052e'), accent: '#ff007f', secondary: '#00f0ff' },
  { id: 'midnight', name: 'Midnight Navy', description: 'Deep royal navy and metallic sapphire glow', background: gradient('#060e1e', '#0a1931'), accent: '#38bdf8', secondary: '#60a5fa' },
  { id: 'sunset', name: 'Sunset Ember', description: 'Warm crimson, amber orange, and dusk purple gradients', background: gradient('#180814', '#2a0818'), accent: '#f97316', secondary: '#e11d48' },
  { id: 'forest', name: 'Emerald Matrix', description: 'Dark pine glass with vibrant emerald and mint neon', background: gradient('#05140d', '#0a2418'), accent: '#10b981', secondary: '#34d399' },
  { id: 'crimson', name: 'Crimson Titanium', description: 'Deep titanium black with fiery ruby accents', background: gradient('#120407', '#1f080c'), accent: '#ef4444', secondary: '#f43f5e' },
  { id: 'retro', name: 'Retro Arcade', description: 'Matte charcoal body with classic colorful arcade buttons', background: '#18191f', accent: '#f59e0b', secondary: '#3b82f6' },
];

export interface TabPreset {
  id: string;
  label: string;
  description: string;
}

export const TABS: readonly TabPreset[] = [
  { id: 'remote', label: 'Remote', description: 'Core D-pad dial and playback control' },
  { id: 'guide', label: 'Live Guide', description: 'Interactive channel categories and EPG tree' },
  { id: 'sports', label: 'Sports', description: 'Live scores and upcoming game streams' },
  { id: 'multiview', label: 'Multiview', description: 'Screen layout switcher and slot picker' },
  { id: 'destinations', label: 'Destinations', description: 'Quick jump to all sections of ZELMO' },
];

export type ActionCategory = 'navigation' | 'destinations' | 'display' | 'playback' | 'audio';

export interface ActionPreset {
  id: string;
  label: string;
  short: string;
  category: ActionCategory;
}

const action = (id: string, label: string, short: string, category: ActionCategory): ActionPreset => ({ id, label, short, category });

export const ACTIONS: readonly ActionPreset[] = [
  action('back', 'Back / Return', 'Back', 'navigation'),
  action('open_sections', 'App Destinations Menu', 'Open', 'destinations'),
  action('toggle_fullscreen', 'Toggle Fullscreen', 'Screen', 'display'),
  action('toggle_live_game_sidebar', 'Live Games Sidebar', 'Games', 'navigation'),
  action('search', 'Search Modal', 'Search', 'navigation'),
  action('subtitles', 'Subtitles Selection', 'Subs', 'display'),
  action('toggle_overlay', 'Channel Info Overlay', 'Info', 'display'),
  action('toggle_transparent_overlay', 'Transparent Quick Guide', 'Guide', 'display'),
  action('play_pause', 'Play / Pause', 'Play', 'playback'),
  action('seek_backward', 'Rewind 10 Seconds', '-10s', 'playback'),
  action('seek_forward', 'Forward 10 Seconds', '+10s', 'playback'),
  action('seek_backward_30', 'Rewind 30 Seconds', '-30s', 'playback'),
  action('seek_forward_30', 'Forward 30 Seconds', '+30s', 'playback'),
  action('toggle_mute', 'Toggle Mute', 'Mute', 'audio'),
  action('volume_up', 'Volume Up (+5%)', 'Vol +', 'audio'),
  action('volume_down', 'Volume Down (-5%)', 'Vol -', 'audio'),
  action('next_channel', 'Next Channel', 'CH +', 'navigation'),
  action('prev_channel', 'Previous Channel', 'CH -', 'navigation'),
  action('epg_shift_forward', 'EPG Shift Forward (+2h)', 'EPG +2h', 'navigation'),
  action('epg_shift_backward', 'EPG Shift Backward (-2h)', 'EPG -2h', 'navigation'),
  action('toggle_livetv', 'Jump to Live TV', 'Live TV', 'destinations'),
  action('open_movies', 'Jump to Movies', 'Movies', 'destinations'),
  action('open_series', 'Jump to TV Series', 'Series', 'destinations'),
  action('open_sports', 'Jump to Sports', 'Sports', 'destinations'),
  action('toggle_stremio', 'Jump to Stremio', 'Stremio', 'destinations'),
  action('toggle_nuvio', 'Jump to Nuvio', 'Nuvio', 'destinations'),
  action('open_settings', 'Jump to Settings', 'Settings', 'destinations'),
];

/** An action's short label, for a button whose own label is empty. */
export function shortLabelOf(actionId: string): string | undefined {
  return ACTIONS.find((a) => a.id === actionId)?.short;
}

/** The companion page's own words the layout editor's mock-up shows as the phone would. */
export const PAGE_TEXTS = {
  brand: 'ZELMO',
  live: '● Live',
  ok: 'OK',
  channel: 'CH',
  off: '—',
  nowPlayingChannel: 'Channel One HD',
  nowPlayingTitle: 'Evening News',
} as const;
