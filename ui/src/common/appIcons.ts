// The application icons the user may choose from (pictures in public/app-icons,
// the desktop holds the same ones), and where the choice is kept: the shell
// applies it at start, Settings > About changes it.

/** Page-storage key of the chosen icon's id. */
export const APP_ICON_KEY = 'zelmo_app_icon';
export const DEFAULT_APP_ICON = 'midnight-4b';

/** The icon ids in the order the chooser shows them; names and descriptions are `settings:about.icons.<id>`. */
export const APP_ICONS = [
  'midnight-4b',
  'midnight-4a',
  'vibrant-cyber',
  'medium-bright',
  'dark-screen',
  'neon-robot',
  'minimal-play',
  'classic-original',
] as const;

export type AppIconId = (typeof APP_ICONS)[number];

/** The icon's picture, relative to the page. */
export const appIconPicture = (id: AppIconId): string => `./app-icons/${id}.png`;

/** The stored choice, held to a known icon. */
export function chosenAppIcon(stored: string | null): AppIconId {
  return (APP_ICONS as readonly string[]).includes(stored ?? '') ? (stored as AppIconId) : DEFAULT_APP_ICON;
}
