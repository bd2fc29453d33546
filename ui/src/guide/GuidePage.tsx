// The Live TV guide as the shell shows it until the full Live TV page with its
// category sidebar and preview exists: every channel of the enabled sources on
// the programme grid, the details of the channel last played above it.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useCurrentProgram } from '../epg/programQueries';
import type { ChannelRow, ChannelSortMode } from '../live/channelOrder';
import { LiveCollectionsBar } from '../live/collections/LiveCollectionsBar';
import { ProgramSearchResults } from '../live/search/ProgramSearchResults';
import { useLiveSearch } from '../live/search/useSearch';
import { useChannelList } from '../live/useChannelList';
import { PLAY_CHANNEL_EVENT } from '../player/PlayerHost';
import { emitAppEvent } from '../shell/pageEvents';
import { useEpgThreeColumn, useUIStore } from '../shell/uiStore';
import { GuideGrid } from './GuideGrid';
import { ProgramDetails } from './ProgramDetails';
import { ThreeColumnPane } from './ThreeColumnPane';
import { ViewAllProgramsDialog } from './ViewAllProgramsDialog';

const SORT_MODES: readonly string[] = ['provider', 'alphabetical', 'number'];
/** Above this many channels the list of all channels is not drawn. */
export const ALL_CHANNELS_LIMIT = 10_000;

export interface GuidePageProps {
  title: string;
  visible: boolean;
  /** The title bar's search: while set, its results replace the rows. */
  searchQuery?: string;
  advancedSearchActive?: boolean;
}

export function GuidePage({ title, visible, searchQuery = '', advancedSearchActive = false }: GuidePageProps) {
  const { t } = useTranslation();
  const sortSetting = useUIStore((s) => s.channelSortOrder);
  const sortMode = (SORT_MODES.includes(sortSetting) ? sortSetting : 'provider') as ChannelSortMode;
  const listed = useChannelList(null, sortMode, { skip: !visible });
  const search = useLiveSearch(visible ? searchQuery : '', advancedSearchActive);
  const channels = search.active ? (search.scope === 'epg' ? [] : search.channels) : listed;
  const [previewed, setPreviewed] = useState<ChannelRow | null>(null);
  const program = useCurrentProgram(previewed?.stream_id ?? null);
  const [viewAllOpen, setViewAllOpen] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!visible) return undefined;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 10_000);
    return () => clearInterval(timer);
  }, [visible]);

  const play = useCallback((channel: ChannelRow) => {
    setPreviewed(channel);
    emitAppEvent(PLAY_CHANNEL_EVENT, { streamId: channel.stream_id });
  }, []);
  const close = useCallback(() => emitAppEvent('zelmo:navigate-view', { view: 'none' }), []);
  const tooMany = channels.length > ALL_CHANNELS_LIMIT;
  const threeColumn = useEpgThreeColumn();

  return (
    <section className="view-panel view-panel-guide guide-page" data-view="guide" aria-label={title}>
      <h2 className="view-panel-title">{title}</h2>
      <LiveCollectionsBar />
      {!threeColumn && <ProgramDetails channel={previewed} program={program} now={now} onViewAll={() => setViewAllOpen(true)} />}
      {search.active && search.scope !== 'channels' && (
        <ProgramSearchResults programs={search.programs} onPlay={(streamId) => emitAppEvent(PLAY_CHANNEL_EVENT, { streamId })} />
      )}
      <ViewAllProgramsDialog open={viewAllOpen} channel={previewed} onClose={() => setViewAllOpen(false)} />
      {tooMany ? (
        <div className="guide-empty guide-too-many">
          <p className="guide-empty-title">{t('common:allChannelsTooMany')}</p>
          <p>{t('common:allChannelsTooManyHint')}</p>
        </div>
      ) : (
        <div className={threeColumn ? 'guide-body three-column' : 'guide-body'}>
          <GuideGrid channels={channels} visible={visible} currentStreamId={previewed?.stream_id ?? null} onPlay={play} onClose={close} threeColumn={threeColumn} />
          {threeColumn && <ThreeColumnPane channel={previewed} now={now} onViewAll={() => setViewAllOpen(true)} />}
        </div>
      )}
    </section>
  );
}
