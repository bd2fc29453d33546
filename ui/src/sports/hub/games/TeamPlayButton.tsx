// The play button of a team with linked channels: the first link plays at
// once; with backups a menu beside it lists every link in its order.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import type { TeamChannelLink } from '../../links/linksStore';
import { menuPlacement } from './menuPlacement';

export { menuPlacement };

export function TeamPlayButton({ links, onPlay }: { links: readonly TeamChannelLink[]; onPlay(link: TeamChannelLink): void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<CSSProperties>({ visibility: 'hidden' });

  useLayoutEffect(() => {
    if (!open) return;
    const update = () => {
      if (anchor.current === null || menu.current === null) return;
      const box = anchor.current.getBoundingClientRect();
      const size = menu.current.getBoundingClientRect();
      const at = menuPlacement(box, size, { width: window.innerWidth, height: window.innerHeight });
      setPlace({ left: at.left, top: at.top });
    };
    update();
    window.addEventListener('scroll', update, true);
    window.addEventListener('resize', update);
    return () => {
      window.removeEventListener('scroll', update, true);
      window.removeEventListener('resize', update);
    };
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const outside = (event: PointerEvent) => {
      const target = event.target as Node;
      if (!menu.current?.contains(target) && !anchor.current?.contains(target)) setOpen(false);
    };
    document.addEventListener('pointerdown', outside, true);
    return () => document.removeEventListener('pointerdown', outside, true);
  }, [open]);

  const first = links[0];
  if (first === undefined) return null;
  const play = (link: TeamChannelLink) => (event: { stopPropagation(): void }) => {
    event.stopPropagation();
    setOpen(false);
    onPlay(link);
  };
  return (
    <span className="gc-play" onKeyDown={(event) => event.stopPropagation()}>
      <button type="button" className="gc-play-button" title={`${t('sports:watchOn')}: ${first.channel_name}`} onClick={play(first)}>
        <span aria-hidden="true">▶</span>
        <span className="gc-play-name">{first.channel_name}</span>
      </button>
      {links.length > 1 && (
        <button
          ref={anchor}
          type="button"
          className="gc-play-more"
          aria-haspopup="menu"
          aria-expanded={open}
          title={`${first.channel_name} (+${links.length - 1} ${t('sports:backupChannels')})`}
          aria-label={`${first.channel_name} (+${links.length - 1} ${t('sports:backupChannels')})`}
          onClick={(event) => {
            event.stopPropagation();
            setOpen((shown) => !shown);
          }}
        >
          ▾
        </button>
      )}
      {open &&
        createPortal(
          <div ref={menu} className="gc-play-menu" role="menu" style={{ position: 'fixed', ...place }} onClick={(event) => event.stopPropagation()}>
            <div className="gc-play-menu-title">
              {t('sports:backupStreams')} ({links.length})
            </div>
            {links.map((link, index) => (
              <button key={link.id} type="button" role="menuitem" className="gc-play-menu-row" onClick={play(link)}>
                <span className="gc-play-menu-rank">{index === 0 ? t('sports:primaryChannel') : t('sports:backupChannel', { num: index })}</span>
                <span className="gc-play-menu-name">{link.channel_name}</span>
              </button>
            ))}
          </div>,
          document.body,
        )}
    </span>
  );
}
