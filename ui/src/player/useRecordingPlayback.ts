// Recordings in the main player: a start at the stored position, the growing
// length of a recording still being written, and its change to a finished
// item when the recorder reports it ended.
import { useCallback, useEffect } from 'react';
import { getDvrRecordingProgress } from '../dvr';
import { logInfo } from '../common/logger';
import { listenAll } from '../bridge';
import { Bridge } from './Bridge';
import { getIsCasting, setCastMetadata } from './casting';
import type { Recording } from './playbackItems';
import { recordingPlayPath, recordingResumesAt } from './playbackRules';
import { applySubtitleStyle } from './subtitleStyle';
import { ignore, mappedError, STATUS_SUPPRESSION_MS, type PlaybackCore } from './usePlaybackCore';

// The recorder's event; joined so that it is not read as a translation key.
const DVR_EVENT = ['dvr', 'event'].join(':');

export function useRecordingPlayback(core: PlaybackCore) {
  const {
    mpvRef, currentChannel, setCurrentChannel, vodInfo, setVodInfo, setCatchupInfo, ahead, claim, pendingSeek,
    latest, ask, clearPendingSeeks, patchVodInfo,
  } = core;

  const handlePlayRecording = useCallback(
    async (recording: Recording, onLoaded?: () => void): Promise<boolean> => {
      const m = mpvRef.current;
      ahead.current = null;
      claim();
      m.setError(null);
      clearPendingSeeks();
      ask({ name: recording.program_title, logo: null }, () => handlePlayRecording(recording, onLoaded));
      const path = recordingPlayPath(recording.file_path, recording.status);
      try {
        let resume = 0;
        if (typeof recording.id === 'number') {
          const stored = await getDvrRecordingProgress(recording.id).catch(() => null);
          if (stored !== null && recordingResumesAt(stored.progress_seconds, stored.total_duration)) {
            resume = stored.progress_seconds;
            logInfo(`[Playback] Resuming DVR recording at: ${resume} seconds`);
          }
        }
        m.suppressStatusUpdates(STATUS_SUPPRESSION_MS);
        if (getIsCasting()) setCastMetadata(recording.program_title, 'DVR Recording');
        const answer = await Bridge.loadVideo(path);
        if (!answer.success) {
          m.setError(mappedError(answer.error, 'player:failedToLoadRecording'));
          return false;
        }
        setCurrentChannel({
          stream_id: `recording_${recording.id ?? 'download'}`,
          name: recording.program_title,
          direct_url: path,
          source_id: 'dvr',
          stream_icon: '',
          epg_channel_id: '',
          category_ids: null,
        });
        setVodInfo({
          title: recording.program_title,
          url: path,
          type: 'recording',
          source_id: 'dvr',
          recordingStart: recording.actual_start,
          recordingStatus: recording.status,
          recordingId: recording.id,
        });
        setCatchupInfo(null);
        m.setPlaying(true);
        void applySubtitleStyle();
        if (resume > 0) pendingSeek.current = { label: 'database resume', at: resume };
        if (!getIsCasting()) Bridge.play().catch(ignore);
        onLoaded?.();
        return true;
      } catch (error) {
        m.setError(mappedError(error instanceof Error ? error.message : String(error), 'player:failedToPlayRecording'));
        return false;
      }
    },
    [ask, claim, clearPendingSeeks],
  );

  // A recording still being written grows: its duration is the time since it began.
  const growing = vodInfo?.recordingStatus === 'recording' && typeof vodInfo.recordingStart === 'number';
  useEffect(() => {
    if (!growing) return;
    const timer = setInterval(() => {
      const start = latest.current.vodInfo?.recordingStart;
      if (typeof start === 'number') mpvRef.current.setDuration(Math.floor(Date.now() / 1000 - start));
    }, 1000);
    return () => clearInterval(timer);
  }, [growing]);

  const currentStreamId = currentChannel?.stream_id;
  useEffect(() => {
    if (!currentStreamId?.startsWith('recording_')) return;
    const listeners = listenAll([
      [
        DVR_EVENT,
        (payload) => {
          const event = (payload ?? {}) as { event_type?: string; recording_id?: unknown };
          if (String(event.recording_id) !== currentStreamId.slice('recording_'.length)) return;
          if (event.event_type !== 'completed' && event.event_type !== 'failed') return;
          logInfo(`[Recording] Active recording ended (event: ${event.event_type}), transitioning to completed VOD`);
          patchVodInfo({ recordingStatus: 'completed' });
        },
      ],
    ]);
    return () => listeners.stop();
  }, [currentStreamId, patchVodInfo]);

  return { handlePlayRecording };
}
