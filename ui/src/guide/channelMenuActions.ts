// What the channel menu does with the stored channel: its playable address
// for the clipboard, the quick probe with its badges, and the alias and
// hiding writes. Addresses built here carry the account's credentials: they
// reach the log only through the redactor and never a message the user sees.
import { invoke } from '../bridge';
import { updateChannelAlias, updateChannelsBatch } from '../data/operations';
import { logInfo } from '../common/logger';
import { redactSecrets } from '../common/redact';
import { persistSettings, useSettingsStore } from '../common/settings/useSettingsStore';
import { displayName, parseCategoryIds, type ChannelRow } from '../live';
import { formatProbeBadge, saveProbeBadges, type ProbeResult } from '../probe';
import { resolvePlayUrl } from '../sources';
import { liveStreamUrl, type LinkSource } from './channelMenuRules';

const DEFAULT_USER_AGENT = 'VLC/3.0.18 LibVLC/3.0.18';
const PROBE_TIMEOUT_SECS = 12;

async function linkSource(sourceId: string | null | undefined): Promise<(LinkSource & { user_agent?: string }) | undefined> {
  if (!sourceId || window.storage === undefined) return undefined;
  try {
    return (await window.storage.getSource(sourceId))?.data as (LinkSource & { user_agent?: string }) | undefined;
  } catch {
    return undefined;
  }
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** The address "Copy stream URL" puts on the clipboard; empty when none could be made. */
export async function copyableStreamUrl(channel: ChannelRow): Promise<string> {
  let link = text(channel.direct_url);
  if (channel.source_id) {
    try {
      link = (await resolvePlayUrl(channel.source_id, link)).url;
    } catch {
      // The stored link is still worth copying when the provider does not answer.
    }
  }
  const url = liveStreamUrl(link, channel.stream_id, await linkSource(channel.source_id));
  logInfo('[ChannelMenu] Stream URL copied:', redactSecrets(url));
  return url;
}

/** The address and user agent a probe of the channel uses. */
async function probeTarget(channel: ChannelRow): Promise<{ url: string; userAgent: string }> {
  let url = text(channel.direct_url) || text(channel.url);
  let userAgent = text(useSettingsStore.getState().globalLiveTvUserAgent) || DEFAULT_USER_AGENT;
  const source = await linkSource(channel.source_id);
  if (source !== undefined) {
    if (source.user_agent) userAgent = source.user_agent;
    url = liveStreamUrl(url, channel.stream_id, source);
  }
  const portal = source?.type === 'stalker' || url.startsWith('stalker_') || url.startsWith('/media/');
  if (url !== '' && (portal || !url.startsWith('http'))) {
    const resolved = await resolvePlayUrl(channel.source_id, url);
    url = resolved.url;
    if (resolved.userAgent) userAgent = resolved.userAgent;
  }
  if (url === '') throw new Error('Could not resolve stream URL');
  return { url, userAgent };
}

// Shared by every menu: one channel is never probed twice at the same time.
const probing = new Set<string>();

export type QuickProbeOutcome =
  | { kind: 'busy' }
  | { kind: 'alive'; summary: string }
  | { kind: 'failed'; error: string };

/**
 * Probes the channel's stream once; `onStarted` runs when the probe really
 * begins (not for a channel already being probed). An alive result becomes
 * the channel's badges, and the bitrate badges are turned on so they show.
 */
export async function quickProbe(channel: ChannelRow, onStarted: () => void): Promise<QuickProbeOutcome> {
  if (probing.has(channel.stream_id)) return { kind: 'busy' };
  probing.add(channel.stream_id);
  onStarted();
  try {
    const { url, userAgent } = await probeTarget(channel);
    logInfo('[ChannelMenu] Quick probe of', redactSecrets(url));
    const answer = await invoke<ProbeResult>('probe_single_stream', { url, userAgent, timeoutSecs: PROBE_TIMEOUT_SECS, measureBitrate: true });
    const result: ProbeResult = {
      ...answer,
      stream_id: channel.stream_id,
      source_id: String(channel.source_id ?? ''),
      name: displayName(channel),
      url,
      category_id: parseCategoryIds(channel.category_ids)[0] ?? null,
    };
    if (result.status !== 'alive') return { kind: 'failed', error: result.error_reason || result.status };
    await saveProbeBadges([result]);
    showBitrateBadges();
    return { kind: 'alive', summary: formatProbeBadge(result) };
  } catch (error) {
    return { kind: 'failed', error: redactSecrets(error instanceof Error ? error.message : String(error)) };
  } finally {
    probing.delete(channel.stream_id);
  }
}

function showBitrateBadges() {
  const settings = useSettingsStore.getState();
  const patch: Record<string, boolean> = {};
  if (settings.epgMetadataBadgeBitrate !== true) patch.epgMetadataBadgeBitrate = true;
  if (settings.epgMetadataBadgeAudioBitrate !== true) patch.epgMetadataBadgeAudioBitrate = true;
  if (Object.keys(patch).length === 0) return;
  useSettingsStore.setState(patch);
  void persistSettings(patch);
}

/** Stores a new alias; answers it, or null when the typed name is empty or unchanged. */
export async function renameChannel(channel: ChannelRow, typed: string): Promise<string | null> {
  const alias = typed.trim();
  if (alias === '' || alias === displayName(channel)) return null;
  await updateChannelAlias(channel.stream_id, alias);
  return alias;
}

export async function hideChannel(channel: ChannelRow): Promise<void> {
  await updateChannelsBatch([{ streamId: channel.stream_id, enabled: false }]);
}
