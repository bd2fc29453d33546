// The Jellyfin view: the server address (and, when the server asks for one, a
// user name and password to check), and the frame the embedded web client
// lies over. Play requests of the client are handed to our player; when it
// cannot take one, the client's own player takes over again.
import { useCallback, useEffect, useRef, useState } from 'react';
import i18next from 'i18next';
import { useTranslation } from 'react-i18next';
import { listenAll } from '../bridge';
import { useAppEvents } from '../common/pageEvents';
import { closeJellyfinEmbed, confirmJellyfinPlayback, reenableJellyfinEmbed, setJellyfinEmbedVisible } from './bridge';
import { addressError, connectJellyfin, forgetServer, SERVER_SAVED_EVENT, storedConnection } from './connection';
import { useEmbedPlacement } from './useEmbedPlacement';
import './jellyfin.css';

export interface JellyfinPageProps {
  /** True while the view shows and nothing of the shell covers it. */
  visible: boolean;
  /** Plays a play request in our player; true once it started. */
  onPlay?(payload: Record<string, unknown>): Promise<boolean>;
}

type Status = 'idle' | 'connecting' | 'connected';
const ignore = () => undefined;

export function JellyfinPage({ visible, onPlay }: JellyfinPageProps) {
  const { t } = useTranslation();
  const [address, setAddress] = useState('');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [status, setStatus] = useState<Status>('idle');
  const [displayName, setDisplayName] = useState<string | null>(null);
  const [notice, setNotice] = useState('');
  const [error, setError] = useState('');
  const [allowed, setAllowed] = useState(false);
  const frame = useRef<HTMLDivElement | null>(null);
  const allow = useCallback(() => setAllowed(true), []);
  const { openEmbed } = useEmbedPlacement({ frame, visible, connected: status === 'connected', address, allowed, allow });

  // A saved address connects at once, without asking the server.
  useEffect(() => {
    let gone = false;
    storedConnection().then(
      (stored) => {
        if (gone) return;
        if (stored.username !== '') setUsername(stored.username);
        if (stored.address !== '') {
          setAddress(stored.address);
          setStatus('connected');
          setAllowed(true);
        }
      },
      ignore,
    );
    return () => {
      gone = true;
      void closeJellyfinEmbed().catch(ignore);
    };
  }, []);

  // An address saved in the settings while the page is not connected is taken
  // up as a saved address is at start; a connected page keeps its own.
  const statusRef = useRef(status);
  statusRef.current = status;
  useAppEvents({
    [SERVER_SAVED_EVENT]: (detail) => {
      const saved = (detail as { address?: unknown } | null)?.address;
      if (typeof saved !== 'string' || saved === '' || statusRef.current !== 'idle') return;
      setAddress(saved);
      setError('');
      setNotice('');
      setStatus('connected');
      setAllowed(true);
    },
  });

  // Registered once for the page's life, so a request is never taken twice.
  const playRef = useRef(onPlay);
  playRef.current = onPlay;
  useEffect(() => {
    const listeners = listenAll([
      [
        'jellyfin:play',
        (payload) => {
          const request = (payload ?? {}) as Record<string, unknown>;
          if (typeof request.url !== 'string' || request.url === '') return;
          const url = request.url;
          const play = playRef.current ?? (() => Promise.resolve(false));
          void play(request)
            .catch(() => false)
            .then(async (started) => {
              if (started) {
                await setJellyfinEmbedVisible(false).catch(ignore);
                await confirmJellyfinPlayback(url).catch(ignore);
                return;
              }
              await reenableJellyfinEmbed().catch(ignore);
              setError(i18next.t('settings:jellyfin.page.handOffFailed'));
            });
        },
      ],
      ['jellyfin:bridge-diagnostic', ignore],
    ]);
    return () => listeners.stop();
  }, []);

  const connect = async () => {
    setError('');
    setNotice('');
    const invalid = addressError(address);
    if (invalid !== null) {
      setError(invalid);
      return;
    }
    setStatus('connecting');
    const result = await connectJellyfin(address, username, password);
    if (!result.ok) {
      setError(result.error);
      setStatus('idle');
      setAllowed(false);
      return;
    }
    setAddress(result.address);
    if (result.username !== '') setUsername(result.username);
    setDisplayName(result.displayName);
    setStatus('connected');
    setAllowed(true);
    setNotice(result.notice);
  };

  const reload = async () => {
    const url = address.trim() || (await storedConnection().catch(() => ({ address: '' }))).address;
    if (url === '') return;
    setError('');
    setNotice('');
    await openEmbed(url);
  };

  const disconnect = () => {
    setStatus('idle');
    setAllowed(false);
    setNotice('');
    setError('');
    setPassword('');
    setDisplayName(null);
    void closeJellyfinEmbed().catch(ignore);
    void forgetServer();
  };

  const line = error !== '' ? error : notice;
  return (
    <section className="view-panel jellyfin-page" data-view="jellyfin" aria-label={t('settings:jellyfin.page.title')}>
      <form
        className="jellyfin-bar"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          if (status === 'idle') void connect();
        }}
      >
        <input
          className="jellyfin-field jellyfin-field-address"
          type="url"
          value={address}
          placeholder={t('settings:jellyfin.page.serverPlaceholder')}
          aria-label={t('settings:jellyfin.page.serverPlaceholder')}
          onChange={(event) => setAddress(event.target.value)}
        />
        <input
          className="jellyfin-field"
          type="text"
          autoComplete="username"
          value={username}
          placeholder={t('settings:jellyfin.page.usernamePlaceholder')}
          aria-label={t('settings:jellyfin.page.usernamePlaceholder')}
          onChange={(event) => setUsername(event.target.value)}
        />
        <input
          className="jellyfin-field"
          type="password"
          autoComplete="current-password"
          value={password}
          placeholder={t('settings:jellyfin.page.passwordPlaceholder')}
          aria-label={t('settings:jellyfin.page.passwordPlaceholder')}
          onChange={(event) => setPassword(event.target.value)}
        />
        {status === 'connected' ? (
          <>
            <button type="button" className="jellyfin-btn" disabled={!allowed} onClick={() => void reload()}>
              {t('settings:jellyfin.page.reload')}
            </button>
            <button type="button" className="jellyfin-btn" onClick={disconnect}>
              {t('settings:jellyfin.page.disconnect')}
            </button>
          </>
        ) : (
          <button type="submit" className="jellyfin-btn jellyfin-btn-primary" disabled={status === 'connecting'}>
            {status === 'connecting' ? t('settings:jellyfin.page.connecting') : t('settings:jellyfin.page.connect')}
          </button>
        )}
        {displayName !== null && <span className="jellyfin-user">{displayName}</span>}
      </form>
      {line !== '' && (
        <p className={error !== '' ? 'jellyfin-notice jellyfin-notice-error' : 'jellyfin-notice'} role={error !== '' ? 'alert' : 'status'}>
          {line}
        </p>
      )}
      <div className="jellyfin-frame" ref={frame} data-testid="jellyfin-frame">
        {status === 'idle' && (
          <div className="jellyfin-empty">
            <h2 className="jellyfin-empty-title">{t('settings:jellyfin.page.title')}</h2>
            <p className="jellyfin-empty-text">{t('settings:jellyfin.page.idleHint')}</p>
          </div>
        )}
      </div>
    </section>
  );
}
