// The details dialog of the title that plays, as the shell mounts it once:
// opened by the player's header, an episode chosen in it plays as the
// player's next on-demand item, a similar title is looked up on its page.
import { useState } from 'react';
import { emitAppEvent, useAppEvents } from '../../common/pageEvents';
import { OPEN_TITLE_DETAILS_EVENT, PLAY_VOD_EVENT, type VodRequest } from '../../player';
import { TitleDetailsDialog } from './TitleDetailsDialog';

export function TitleDetailsHost() {
  const [request, setRequest] = useState<VodRequest | null>(null);
  useAppEvents({
    [OPEN_TITLE_DETAILS_EVENT]: (detail) => {
      const asked = (detail as { request?: VodRequest } | null)?.request;
      if (asked !== undefined && asked !== null && typeof asked === 'object') setRequest(asked);
    },
  });
  const close = () => setRequest(null);
  const view = request === null ? null : typeof request.playbackSourceView === 'string' ? request.playbackSourceView : null;
  return (
    <TitleDetailsDialog
      open={request !== null}
      onClose={close}
      playbackSourceView={view}
      vodInfo={request}
      onPlayVodInfo={(next) => emitAppEvent(PLAY_VOD_EVENT, { request: next })}
      onSelectRecommendation={(item) => {
        close();
        emitAppEvent('zelmo:search-vod', { type: request?.type === 'series' ? 'series' : 'movie', title: item.title });
      }}
    />
  );
}
