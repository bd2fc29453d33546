// What lies over the video while it has no picture to show: the item being
// loaded with its name and logo, or the error of an item that failed, in
// plain words, with a way to ask for it again. It covers the rectangle the
// video is drawn in (the whole window below the title bar when it fills it).
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { overlayPlacement, useVideoPlace } from './videoRect';
import { errorCard } from './visualizer/overlayRules';
import { playerErrorMessage, type PlayerScreen, type RequestedItem } from './screenRules';
import './playerOverlay.css';

function ItemPicture({ item }: { item: RequestedItem }) {
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [item.logo]);
  if (item.logo === null || failed) {
    return (
      <span className="player-overlay-logo player-overlay-logo-letter" aria-hidden="true">
        {Array.from(item.name.trim())[0]?.toUpperCase() ?? ''}
      </span>
    );
  }
  return <img className="player-overlay-logo" src={item.logo} alt="" onError={() => setFailed(true)} />;
}

export function PlayerOverlay({ screen, onRetry }: { screen: PlayerScreen; onRetry(): void }) {
  const { t } = useTranslation();
  const place = useVideoPlace();
  const retry = useRef<HTMLButtonElement | null>(null);
  const failed = screen.kind === 'error';
  // Over the whole window nothing else wants the keys: the way out of the error takes them.
  useEffect(() => {
    if (failed && place === null) retry.current?.focus();
  }, [failed, place]);

  if (screen.kind !== 'loading' && screen.kind !== 'error') return null;
  const { item } = screen;
  const style = overlayPlacement(place);
  const className = `player-overlay${place === null ? ' player-overlay-fill' : ''}`;
  if (screen.kind === 'loading') {
    return (
      <section className={`${className} player-overlay-loading`} style={style} role="status" aria-label={t('player:loading')}>
        <ItemPicture item={item} />
        <h2 className="player-overlay-name">{item.name}</h2>
        <p className="player-overlay-status">
          <span className="player-overlay-spinner" aria-hidden="true" />
          {t('player:loading')}
        </p>
      </section>
    );
  }
  const message = playerErrorMessage(screen.error);
  const card = errorCard(screen.error);
  return (
    <section className={`${className} player-overlay-error`} style={style} role="alert" aria-label={t('player:playbackError')}>
      <ItemPicture item={item} />
      <h2 className="player-overlay-name">{item.name}</h2>
      <p className="player-overlay-kind">
        <span aria-hidden="true">{card.icon}</span> {t(card.title)}
      </p>
      <p className="player-overlay-message">{t(message.key, { code: message.code })}</p>
      {message.detail !== undefined && (
        <p className="player-overlay-detail">{t('player:errorDetails', { error: message.detail })}</p>
      )}
      {card.advice !== null && <p className="player-overlay-advice">{t(card.advice)}</p>}
      <button type="button" className="player-overlay-retry" ref={retry} onClick={onRetry}>
        {t('player:retryStream')}
      </button>
    </section>
  );
}
