// The title-bar buttons and guide toolbar buttons the user may hide, in the
// order the Navigation tab lists them; each id is what the title bar and the
// guide look for in their hidden lists.

/** Labelled by `nav:items.<id>`. */
export const NAV_TABS = ['movies', 'series', 'dvr', 'sports', 'stremio', 'nuvio', 'jellyfin', 'calendar', 'cast'] as const;

/** Labelled by `nav:epgButtons.<id>`. */
export const EPG_ACTION_BUTTONS = [
  'channel-search',
  'alphabet-jumper',
  'manage-channels',
  'refresh-source',
  'epg-shift',
  'epg-editor',
  'playlist-editor',
  'failover-group',
  'channel-probe',
] as const;

/** The hidden list after one box is ticked (shown: the id leaves the list) or unticked (it joins at the end). */
export function withShown(hidden: readonly string[], id: string, shown: boolean): string[] {
  const rest = hidden.filter((entry) => entry !== id);
  return shown ? rest : [...rest, id];
}
