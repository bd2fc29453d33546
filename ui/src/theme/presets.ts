// The presets as the Theme tab lists them: the catalogue's ids and colours
// with the name and description each is shown under. Those are the presets'
// own names, shown as they are in every language, so they live here and not
// in the translation tables.
import { PRESET_CATALOGUE } from './presetCatalogue.mjs';

export interface PresetTheme {
  id: string;
  name: string;
  description: string;
  /** The swatch: a colour, or the gradient of a solid preset's colours. */
  preview: string;
  /** The colours a solid preset's background runs through; absent for the others. */
  gradient?: string[];
}

const NAMES: Readonly<Record<string, readonly [name: string, description: string]>> = {
  'dark': ['Dark', 'Classic dark theme'],
  'light': ['Light', 'Clean light theme'],
  'dark-crimson': ['Dark Crimson', 'Crimson red on black'],
  'dark-cyan': ['Dark Cyan', 'Neon cyan on black'],
  'dark-purple': ['Dark Purple', 'Violet on black'],
  'dark-emerald': ['Dark Emerald', 'Emerald green on black'],
  'dark-orange': ['Dark Orange', 'Amber orange on black'],
  'dark-pink': ['Dark Pink', 'Hot pink on black'],
  'dark-blue': ['Dark Blue', 'Royal blue on black'],
  'dark-gold': ['Dark Gold', 'Golden yellow on black'],
  'dark-lime': ['Dark Lime', 'Acid lime on black'],
  'dark-indigo': ['Dark Indigo', 'Indigo on black'],
  'dark-slate': ['Dark Slate', 'Cool slate blue-grey on black'],
  'dark-warmgrey': ['Dark Warm Grey', 'Subtle warm grey on black'],
  'dark-steel': ['Dark Steel', 'Muted dusty blue on black'],
  'glass-ocean': ['Ocean Glass', 'Deep blues and teals with glass effect'],
  'glass-neon': ['Neon Glass', 'Cyberpunk vibes with neon accents'],
  'glass-galaxy': ['Galaxy Glass', 'Purple and pink nebula effect'],
  'glass-autumn': ['Autumn Glass', 'Warm oranges and reds'],
  'glass-berry': ['Berry Glass', 'Deep berry tones'],
  'glass-forest': ['Forest Glass', 'Emerald and green tones'],
  'glass-sunset': ['Sunset Glass', 'Purple to orange gradient'],
  'glass-rose': ['Rose Glass', 'Soft pink and rose tones'],
  'glass-midnight': ['Midnight Glass', 'Deep midnight blue'],
  'glass-amber': ['Amber Glass', 'Warm golden amber'],
  'glass-mint': ['Mint Glass', 'Fresh mint green'],
  'glass-coral': ['Coral Glass', 'Coral and salmon tones'],
  'glass-lavender': ['Lavender Glass', 'Soft lavender purple'],
  'glass-slate': ['Slate Glass', 'Cool slate blue-gray'],
  'glass-cherry': ['Cherry Glass', 'Deep cherry red'],
  'glass-gold': ['Gold Glass', 'Luxury gold and yellow'],
  'glass-miami': ['Miami Vice', 'Hot pink to cyan retro neon'],
  'glass-electric': ['Electric Blue', 'Bright blue neon glow'],
  'glass-hotpink': ['Hot Pink', 'Vibrant pink neon'],
  'glass-lime': ['Lime Neon', 'Bright green neon'],
  'glass-orange': ['Orange Neon', 'Vibrant orange neon'],
  'glass-red': ['Red Neon', 'Bright red neon'],
  'glass-yellow': ['Yellow Neon', 'Bright yellow neon'],
  'glass-violet': ['Violet Neon', 'Deep purple neon'],
  'glass-coral-neon': ['Coral Neon', 'Vibrant coral neon'],
  'glass-turquoise': ['Turquoise Neon', 'Bright cyan-turquoise neon'],
  'glass-magenta': ['Magenta Neon', 'Deep magenta neon'],
  'glass-chartreuse': ['Chartreuse Neon', 'Yellow-green neon'],
  'glass-indigo': ['Indigo Neon', 'Deep indigo neon'],
  'solid-midnight': ['Midnight Vibe', 'Deep purple to pink gradient'],
  'solid-ocean': ['Ocean Blue', 'Deep ocean blue gradient'],
  'solid-forest': ['Forest Green', 'Rich emerald gradient'],
  'solid-sunset': ['Sunset Glow', 'Warm orange to purple gradient'],
  'solid-berry': ['Berry Crush', 'Deep berry pink gradient'],
  'solid-rose': ['Rose Petal', 'Soft rose gradient'],
  'solid-amber': ['Amber Gold', 'Warm amber gradient'],
  'solid-mint': ['Mint Fresh', 'Cool mint gradient'],
  'solid-coral': ['Coral Reef', 'Vibrant coral gradient'],
  'solid-lavender': ['Lavender Dream', 'Soft lavender gradient'],
  'solid-slate': ['Slate Gray', 'Modern slate gradient'],
  'solid-cherry': ['Cherry Red', 'Bold cherry gradient'],
  'solid-gold': ['Golden Hour', 'Rich golden gradient'],
  'solid-emerald': ['Emerald City', 'Vibrant emerald gradient'],
  'solid-sapphire': ['Sapphire Blue', 'Deep sapphire gradient'],
  'solid-ruby': ['Ruby Red', 'Passionate ruby gradient'],
  'solid-amethyst': ['Amethyst', 'Mystic purple gradient'],
  'solid-cosmic': ['Cosmic Purple', 'Deep cosmic gradient'],
  'solid-tropical': ['Tropical Teal', 'Fresh tropical gradient'],
  'solid-aurora': ['Aurora Borealis', 'Green to blue multicolor gradient'],
  'solid-tropicana': ['Tropicana Sunset', 'Orange to pink to purple sunset'],
  'solid-nebula': ['Cosmic Nebula', 'Purple to pink to blue cosmic'],
  'solid-monochrome': ['Monochrome', 'Gray to blue gradient'],
  'solid-neon': ['Neon Nights', 'Bright neon multicolor glow'],
  'solid-horizon': ['Horizon Sunset', 'Blue to orange sunset gradient'],
  'solid-dragonfruit': ['Dragon Fruit', 'Pink magenta with green accents'],
  'solid-arctic': ['Arctic Ice', 'Icy blue to cyan gradient'],
  'solid-volcano': ['Volcano', 'Black to red to orange fiery'],
  'solid-zengarden': ['Zen Garden', 'Sage green to purple gradient'],
  'solid-galaxy': ['Deep Galaxy', 'Black to purple to blue cosmic'],
  'solid-miami': ['Miami Vice', 'Pink to cyan retro gradient'],
  'solid-cyberpunk': ['Cyberpunk', 'Yellow to magenta to cyan neon'],
  'solid-deepocean': ['Deep Ocean', 'Dark navy to teal to purple'],
  'solid-blossom': ['Cherry Blossom', 'Pink to lavender to cream'],
  'solid-northern': ['Northern Lights', 'Teal to green to purple shimmer'],
  'solid-rainbow': ['Rainbow Prism', 'Full spectrum multicolor gradient'],
  'solid-copper': ['Copper Teal', 'Warm copper to teal gradient'],
  'solid-midnightrose': ['Midnight Rose', 'Dark purple to burgundy to pink'],
  'solid-enchanted': ['Enchanted Forest', 'Deep green to purple to blue'],
};

function swatch(colours: readonly string[]): string {
  if (colours.length === 1) return colours[0];
  const stops = colours.map((colour, i) => `${colour} ${Math.round((i * 100) / (colours.length - 1))}%`);
  return `linear-gradient(135deg, ${stops.join(', ')})`;
}

export const PRESET_THEMES: readonly PresetTheme[] = PRESET_CATALOGUE.map((entry) => {
  const [name, description] = NAMES[entry.id] ?? [entry.id, ''];
  const solid = entry.id.startsWith('solid-');
  return {
    id: entry.id,
    name,
    description,
    preview: swatch(entry.preview),
    ...(solid ? { gradient: [...entry.preview] } : {}),
  };
});

export function presetTheme(id: string): PresetTheme | undefined {
  return PRESET_THEMES.find((preset) => preset.id === id);
}
