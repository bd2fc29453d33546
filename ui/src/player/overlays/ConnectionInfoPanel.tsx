// The connection-info panel over the player: the provider account behind the
// stream that plays (connections in use and allowed, status, expiry). It
// closes by itself after five seconds, waits while the pointer rests on it,
// and gives three more when the pointer leaves.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { Channel } from '../../live';
import type { CatchupInfo, VodRequest } from '../playbackItems';
import { AutoDismissTimer } from './autoDismissTimer';
import { gatherConnectionInfo, NOT_AVAILABLE, UNLIMITED, type ConnectionInfo } from './connectionInfo';
import { usageOf } from './panelRules';
import './overlays.css';

export interface ConnectionInfoPanelProps {
  isOpen: boolean;
  onClose(): void;
  channel: Channel | null;
  vodInfo: VodRequest | null;
  catchupInfo: CatchupInfo | null;
  /** The key of the shell's shortcut that toggles the panel, shown in the footer. */
  shortcutKey?: string;
}

/** The placeholder channels that stand for an on-demand item or a recording while it plays. */
export const isPlaceholderChannel = (channel: Channel | null) =>
  channel !== null && (channel.stream_id === 'vod' || channel.stream_id.startsWith('recording_'));

function sourceIdOf(channel: Channel | null, vodInfo: VodRequest | null): string {
  if (vodInfo !== null) return typeof vodInfo.source_id === 'string' ? vodInfo.source_id : '';
  return channel !== null && !isPlaceholderChannel(channel) ? channel.source_id : '';
}

/** What counts as another stream: a change of it fetches afresh and restarts the countdown. */
function streamIdentity(channel: Channel | null, vodInfo: VodRequest | null, catchupInfo: CatchupInfo | null): string {
  if (vodInfo !== null) return ['vod', vodInfo.source_id, vodInfo.mediaId ?? vodInfo.title ?? vodInfo.url].join('\u0000');
  if (catchupInfo !== null) return ['catchup', catchupInfo.channelId, catchupInfo.startTime].join('\u0000');
  return channel === null ? '' : ['live', channel.source_id, channel.stream_id].join('\u0000');
}

const limitText = (limit: string) => (limit === UNLIMITED ? '∞' : limit === NOT_AVAILABLE ? '—' : limit);
const withoutScheme = (url: string) => url.replace(/^https?:\/\//i, '');

export function ConnectionInfoPanel({ isOpen, onClose, channel, vodInfo, catchupInfo, shortcutKey }: ConnectionInfoPanelProps) {
  const { t } = useTranslation();
  const [seconds, setSeconds] = useState(5);
  const [info, setInfo] = useState<ConnectionInfo | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const generation = useRef(0);
  const timer = useMemo(() => new AutoDismissTimer(onClose, setSeconds), []); // eslint-disable-line react-hooks/exhaustive-deps
  timer.updateOnClose(onClose);
  const sourceId = sourceIdOf(channel, vodInfo);
  const identity = streamIdentity(channel, vodInfo, catchupInfo);
  const facts = useRef({ channel, vodInfo, catchupInfo });
  facts.current = { channel, vodInfo, catchupInfo };

  const fetchInfo = () => {
    const mine = ++generation.current;
    setInfo(null);
    setError(null);
    if (sourceId === '') return;
    setLoading(true);
    const { channel: c, vodInfo: v, catchupInfo: k } = facts.current;
    gatherConnectionInfo(sourceId, c, v, k).then(
      (record) => {
        if (mine !== generation.current) return;
        setInfo(record);
        setLoading(false);
      },
      (failure: unknown) => {
        if (mine !== generation.current) return;
        setError(failure instanceof Error ? failure.message : String(failure ?? ''));
        setLoading(false);
      },
    );
  };

  useEffect(() => {
    if (!isOpen) {
      timer.stop();
      generation.current += 1;
      return;
    }
    timer.reset(5);
    if (!timer.getIsRunning()) timer.start();
    fetchInfo();
  }, [isOpen, identity]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => () => timer.stop(), [timer]);

  useEffect(() => {
    if (!isOpen) return;
    // Caught before the page's own shortcuts, so Escape closes only the panel.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [isOpen, onClose]);

  if (!isOpen) return null;

  const refresh = () => {
    timer.reset(5);
    timer.start();
    fetchInfo();
  };
  const usage = info === null ? null : usageOf(info.activeConnections, info.maxConnections);
  const rows: [string, string, string][] =
    info === null
      ? []
      : (
          [
            ['status', t('player:connectionInfo.status'), info.isCachedFallback ? `${info.statusText} ${t('player:connectionInfo.cached')}` : info.statusText],
            ['expiry', t('player:connectionInfo.expiryDate'), info.expiryDate || t('player:connectionInfo.unlimited')],
            ['account', t('player:connectionInfo.account'), info.username ?? ''],
            ['mac', t('player:connectionInfo.mac'), info.mac ?? ''],
            ['type', t('player:connectionInfo.type'), info.sourceType],
            ['server', t('player:connectionInfo.server'), withoutScheme(info.serverUrl ?? '')],
          ] as [string, string, string][]
        ).filter(([, , value]) => value !== '');

  return (
    <section
      className="connection-info-panel"
      role="dialog"
      aria-label={t('player:connectionInfo.title')}
      onMouseEnter={() => timer.setPaused(true)}
      onMouseLeave={() => {
        timer.reset(3);
        timer.start();
      }}
    >
      <header className="connection-info-header">
        <div className="connection-info-heading">
          <h2 className="connection-info-provider">{info?.sourceName || t('player:connectionInfo.title')}</h2>
          {info !== null && info.streamTitle !== '' && <p className="connection-info-stream">{info.streamTitle}</p>}
        </div>
        {info !== null && (
          <span className="connection-info-chip" data-status={info.status}>
            {info.statusText}
          </span>
        )}
        {sourceId !== '' && (
          <button type="button" className="connection-info-button" onClick={refresh}>
            {t('player:connectionInfo.refresh')}
          </button>
        )}
        <button type="button" className="connection-info-button" onClick={onClose}>
          {t('player:connectionInfo.close')}
        </button>
      </header>
      <div className="connection-info-body" aria-live="polite">
        {sourceId === '' ? (
          <div className="connection-info-empty">
            <strong>{t('player:connectionInfo.noStream')}</strong>
            <p>{t('player:connectionInfo.noStreamDesc')}</p>
          </div>
        ) : info === null && loading ? (
          <p className="connection-info-loading" role="status">
            <span className="guide-spinner" aria-hidden="true" />
            {t('player:connectionInfo.fetching')}
          </p>
        ) : info === null && error !== null ? (
          <div className="connection-info-error" role="alert">
            <strong>{t('player:connectionInfo.statusError')}</strong>
            <p>{error || t('player:connectionInfo.failedToRetrieve')}</p>
          </div>
        ) : info !== null ? (
          <>
            <div className="connection-info-connections">
              <span className="connection-info-label">{t('player:connectionInfo.connections')}</span>
              <span className="connection-info-count">
                {info.activeConnections} / {limitText(info.maxConnections)}
              </span>
            </div>
            {usage !== null && (
              <div
                className={`connection-info-meter${usage.full ? ' connection-info-meter--warning' : ''}`}
                role="meter"
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={usage.percent}
                aria-label={t('player:connectionInfo.percentUsed', { percent: usage.percent })}
                title={t('player:connectionInfo.percentUsed', { percent: usage.percent })}
              >
                <span className="connection-info-meter-fill" style={{ width: `${usage.percent}%` }} />
              </div>
            )}
            <dl className="connection-info-rows">
              {rows.map(([key, label, value]) => (
                <div key={key} className="connection-info-row" data-row={key}>
                  <dt>{label}</dt>
                  <dd>{value}</dd>
                </div>
              ))}
            </dl>
          </>
        ) : null}
      </div>
      <footer className="connection-info-footer">
        {shortcutKey
          ? t('player:connectionInfo.dismissHint', { seconds, key: shortcutKey })
          : t('player:connectionInfo.dismissHintEsc', { seconds })}
      </footer>
    </section>
  );
}
