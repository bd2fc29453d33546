// The player's status over the video area: the reconnect countdown, the
// switch to a backup stream and the loading notice, each also small for the
// guide preview.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { LoadingState } from '../playbackItems';
import { overlayPlacement, useVideoPlace } from '../videoRect';
import type { FailoverState, RetryState } from '../streamRecovery';
import './statusOverlays.css';

function small(isSmall: boolean) {
  return isSmall ? ' small' : '';
}

export function StreamRetryOverlay({ retryState, isSmall = false }: { retryState: Pick<RetryState, 'countdown' | 'attempt' | 'maxRetries'>; isSmall?: boolean }) {
  const { t } = useTranslation();
  return (
    <div className={`zelmo-status-overlay stream-retry-overlay${small(isSmall)}`} role="status">
      <div className="zelmo-status-card">
        <div className="zelmo-status-icon zelmo-status-pulse" aria-hidden="true">
          <svg viewBox="0 0 24 24" width="1em" height="1em" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round">
            <path d="M2 8.8a15 15 0 0 1 4.2-2.6M9.5 5.3A15 15 0 0 1 22 8.8M5 12.5a10 10 0 0 1 5.2-2.4M15 10.6a10 10 0 0 1 4 1.9M8.5 16a5 5 0 0 1 7 0M12 20h.01M3 3l18 18" />
          </svg>
        </div>
        <h3 className="zelmo-status-title">{t('player:streamDisconnected')}</h3>
        <p className="zelmo-status-message">
          {retryState.countdown === 0 ? t('player:reconnecting') : t('player:retryingIn', { seconds: retryState.countdown })}
        </p>
        <p className="zelmo-status-advice">{t('player:attemptOf', { attempt: retryState.attempt, max: retryState.maxRetries })}</p>
      </div>
    </div>
  );
}

export function FailoverOverlay({ state, isSmall = false }: { state: Pick<FailoverState, 'toChannelName' | 'attempt'>; isSmall?: boolean }) {
  const { t } = useTranslation();
  return (
    <div className={`zelmo-status-overlay failover-overlay${small(isSmall)}`} role="status">
      <div className="zelmo-status-card">
        <div className="zelmo-status-icon" aria-hidden="true">
          ⇄
        </div>
        <h3 className="zelmo-status-title">
          {t('player:switchingToBackup')}
          <span className="zelmo-status-dots" aria-hidden="true">
            …
          </span>
        </h3>
        <p className="zelmo-status-message">{`↳ ${state.toChannelName}`}</p>
        {state.attempt > 1 && <p className="zelmo-status-advice">{t('player:backupAttempt', { number: state.attempt })}</p>}
      </div>
    </div>
  );
}

export function ChannelLoadingOverlay({ channelName, loadingState, isSmall = false }: { channelName: string; loadingState: Exclude<LoadingState, 'idle'>; isSmall?: boolean }) {
  const { t } = useTranslation();
  const unavailable = loadingState === 'unavailable';
  const text = unavailable ? 'player:channelUnavailable' : loadingState === 'buffering' ? 'player:buffering' : 'player:workingOnIt';
  return (
    <div className={`zelmo-status-overlay channel-loading-overlay state-${loadingState}${small(isSmall)}`} role="status">
      <div className="zelmo-status-card">
        {unavailable ? (
          <div className="zelmo-status-icon" aria-hidden="true">
            ⚠️
          </div>
        ) : (
          <span className="zelmo-status-spinner" aria-hidden="true" />
        )}
        <p className="zelmo-status-message">{t(text, { channel: channelName })}</p>
        {unavailable && <p className="zelmo-status-advice">{t('player:unableToReachStream')}</p>}
      </div>
    </div>
  );
}

/** What a host holds of the playback's state for the overlays. */
export interface StatusOverlayInput {
  retryState: RetryState | null;
  failoverState: FailoverState | null;
  loadingState: LoadingState;
  channelName: string | null;
}

/** The recovery notices take the video area from the loading and error card. */
export function isRecovering(input: StatusOverlayInput): boolean {
  return input.retryState?.isRetrying === true || input.failoverState?.isFailingOver === true;
}

/**
 * Over the video wherever it is drawn (small over the guide's preview): the
 * countdown while a retry waits, the backup notice while failing over, else
 * the loading notice while the loading state is not idle and the item's own
 * card (`cardShown`) does not already cover the video.
 */
export function PlayerStatusOverlay({ input, cardShown }: { input: StatusOverlayInput; cardShown: boolean }) {
  const { t } = useTranslation();
  const place = useVideoPlace();
  const isSmall = place !== null;
  let content: ReactNode = null;
  if (input.retryState?.isRetrying === true) content = <StreamRetryOverlay retryState={input.retryState} isSmall={isSmall} />;
  else if (input.failoverState?.isFailingOver === true) content = <FailoverOverlay state={input.failoverState} isSmall={isSmall} />;
  else if (input.loadingState !== 'idle' && !cardShown) {
    content = <ChannelLoadingOverlay channelName={input.channelName || t('common:channel')} loadingState={input.loadingState} isSmall={isSmall} />;
  }
  if (content === null) return null;
  return (
    <div className={`player-status-layer${place === null ? ' player-status-fill' : ''}`} style={overlayPlacement(place)}>
      {content}
    </div>
  );
}
