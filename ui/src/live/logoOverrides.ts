// The logo a channel list shows: the user's override first, then (when the
// user prefers EPG logos) the icon of the channel's EPG entry.
import { db } from '../data/database';
import type { ChannelRow } from './channelOrder';

interface Override {
  stream_id: string;
  stream_icon: string | null;
  logo_background: string | null;
  logo_padding: string | null;
  epg_channel_id: string | null;
}

const filled = (value: unknown): value is string => typeof value === 'string' && value !== '';

/**
 * Copies the override's logo fields onto the channels that have any. A failed
 * read leaves the list as it was: a logo is never worth losing the list.
 */
export async function mergeLogoOverrides<T extends ChannelRow>(channels: readonly T[], preferEpgLogos: boolean): Promise<T[]> {
  if (channels.length === 0) return [...channels];
  try {
    const ids = JSON.stringify(channels.map((c) => c.stream_id));
    const overrides = new Map(
      (await db.query<Override>(
        `SELECT o.stream_id, o.stream_icon, o.logo_background, o.logo_padding, o.epg_channel_id
           FROM json_each($1) AS i JOIN epg_channel_overrides o ON o.stream_id = i.value`,
        [ids],
      )).map((o) => [o.stream_id, o]),
    );
    const epgIcons = new Map<string, string>();
    if (preferEpgLogos) {
      const epgIds = JSON.stringify([
        ...new Set(channels.map((c) => overrides.get(c.stream_id)?.epg_channel_id || c.epg_channel_id).filter(filled)),
      ]);
      const rows = await db.query<{ id: string; icon_url: string | null }>(
        'SELECT e.id, e.icon_url FROM epg_channels e WHERE e.id IN (SELECT value FROM json_each($1))', [epgIds]);
      for (const row of rows) if (filled(row.icon_url)) epgIcons.set(row.id, row.icon_url);
    }
    return channels.map((channel) => {
      const override = overrides.get(channel.stream_id);
      const epgId = override?.epg_channel_id || channel.epg_channel_id;
      const icon = filled(override?.stream_icon) ? override.stream_icon : preferEpgLogos && filled(epgId) ? epgIcons.get(epgId) : undefined;
      const background = filled(override?.logo_background) ? override.logo_background : undefined;
      const padding = filled(override?.logo_padding) ? override.logo_padding : undefined;
      if (icon === undefined && background === undefined && padding === undefined) return channel;
      const copy: T = { ...channel };
      if (icon !== undefined) copy.stream_icon = icon;
      if (background !== undefined) copy.logo_background = background;
      if (padding !== undefined) copy.logo_padding = padding;
      return copy;
    });
  } catch (error) {
    console.warn(`[live] channel logo overrides not read: ${String(error)}`);
    return [...channels];
  }
}
