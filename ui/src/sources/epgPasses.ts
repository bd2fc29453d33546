// The guide passes a source sync runs after it has stored the source's
// channels, in this order. The guide's own feeds (the provider's XMLTV, the
// portal guide, the playlist's XMLTV link, a manual URL, the additional URLs)
// are passes of the EPG side and are listed here by it.
import type { Source } from './source';

export interface EpgPassContext {
  /** The source with its effective user agent. */
  source: Source;
  /** The XMLTV address the live sync found: the provider's, or the playlist header's. */
  epgUrl: string | null;
  /** True while all sources are synced together (alignments are then queued). */
  allSources: boolean;
  status(text: string): void;
}

export interface EpgPass {
  name: string;
  /** Programmes stored; a pass keeps the existing guide and answers 0 on its own failures. */
  run(context: EpgPassContext): Promise<number>;
}

export const EPG_PASSES: EpgPass[] = [];

/**
 * What a sync of all sources calls around its batches: the wait for the
 * guide alignments it queued, and the refresh of the global EPG links of the
 * sources that synced. Set by the EPG side; nothing to do until then.
 */
export const allSourcesEpgHooks: {
  waitForAlignmentQueue?: () => Promise<void>;
  alignmentMaxMs?: () => number;
  syncAllStaleGlobalEpgLinks?: (progress: (text: string) => void, sourceIds: string[]) => Promise<void>;
} = {};
