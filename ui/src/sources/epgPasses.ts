// The guide passes a source sync runs after it has stored the source's
// channels, in this order. The passes themselves live with the EPG side
// (`ui/src/epg/sourcePasses.ts`).
import {
  alignAfterSync,
  finishQueuedAlignments,
  loadSourceChannels,
  planEpgPasses,
  portalEpgPass,
  recordSourceTimeShift,
  stalkerShortGuide,
  syncAdditionalEpgUrls,
  syncAllStaleGlobalEpgLinks,
  syncOwnFeed,
  syncStalkerEpg,
  syncStalkerShortEpg,
  takeAlignmentMaxMs,
} from '../epg';
import { syncText } from '../i18n/syncText';
import { resolveSourceUserAgent, type Source } from '../common/settings/source';
import { StalkerClient } from './stalkerClient';

export interface EpgPassContext {
  /** The source with its effective user agent. */
  source: Source;
  /** The XMLTV address the live sync found: the provider's, or the playlist header's. */
  epgUrl: string | null;
  /** True while all sources are synced together (alignments are then queued). */
  allSources: boolean;
  status(text: string): void;
  /** Hears a pass's failure (the pass still keeps the existing guide). */
  failed?(text: string): void;
}

export interface EpgPass {
  name: string;
  /** Programmes stored; a pass keeps the existing guide and answers 0 on its own failures. */
  run(context: EpgPassContext): Promise<number>;
}

export const EPG_PASSES: EpgPass[] = [
  { name: 'time shift', run: async ({ source }) => (await recordSourceTimeShift(source), 0) },
  {
    name: 'own feed',
    run: async ({ source, epgUrl, status, failed }) => {
      const pass = planEpgPasses(source, epgUrl).ownFeed;
      return pass === null ? 0 : syncOwnFeed(source, pass, await loadSourceChannels(source.id), status, failed);
    },
  },
  {
    name: 'additional URLs',
    run: async ({ source, epgUrl, status, failed }) => {
      if (!planEpgPasses(source, epgUrl).additional) return 0;
      status(syncText('updatingEpgAdditional', 'Updating additional EPG sources...'));
      return syncAdditionalEpgUrls(source, await loadSourceChannels(source.id), status, failed);
    },
  },
  { name: 'alignment', run: async ({ source, allSources }) => (await alignAfterSync(source.id, allSources), 0) },
];

/**
 * What a sync of all sources calls around its batches: the wait for the
 * guide alignments it queued, and the refresh of the global EPG links of the
 * sources that synced.
 */
export const allSourcesEpgHooks: {
  waitForAlignmentQueue?: () => Promise<void>;
  alignmentMaxMs?: () => number;
  syncAllStaleGlobalEpgLinks?: (progress: (text: string) => void, sourceIds: string[]) => Promise<void>;
} = {
  waitForAlignmentQueue: finishQueuedAlignments,
  alignmentMaxMs: takeAlignmentMaxMs,
  syncAllStaleGlobalEpgLinks: async (progress, sourceIds) => {
    await syncAllStaleGlobalEpgLinks(progress, sourceIds);
  },
};

/** The portal client the guide passes of a portal source ask. */
function portalGuideClient(source: Source): StalkerClient {
  const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');
  return new StalkerClient({ baseUrl: text(source.url), mac: text(source.mac), userAgent: source.user_agent }, source.id);
}

// The guide side owns the portal passes but not the portal client: it is
// handed over here, where both are known.
portalEpgPass.run = (source, channels) => syncStalkerEpg(source, channels, portalGuideClient(source));
stalkerShortGuide.run = (source, channels, _categoryKey, onProgress) => {
  const resolved = resolveSourceUserAgent(source);
  return syncStalkerShortEpg(resolved, channels, portalGuideClient(resolved), false, onProgress);
};
