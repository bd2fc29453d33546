// A team's channels on a live game card: a play button for the primary link,
// and a caret with a menu of every link (and the stream search) when the team
// has backups or a search is offered.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import type { TeamChannelLink } from '../links/linksStore';
import { MENU_DEFAULT_WIDTH_PX, menuPlacement } from './widgetRules';

export interface TeamPlayControlProps {
  teamName: string;
  links: readonly TeamChannelLink[];
  onPlayLink(link: TeamChannelLink): void;
  onSearch?(): void;
  playingStreamId: string | null;
}

export function TeamPlayControl({ teamName, links, onPlayLink, onSearch, playingStreamId }: TeamPlayControlProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [place, setPlace] = useState<{ top: number; left: number } | null>(null);
  const control = useRef<HTMLDivElement>(null);
  const menu = useRef<HTMLDivElement>(null);

  const reposition = useCallback(() => {
    const box = control.current?.getBoundingClientRect();
    if (box === undefined) return;
    const size = { width: menu.current?.offsetWidth || MENU_DEFAULT_WIDTH_PX, height: menu.current?.offsetHeight ?? 0 };
    setPlace(menuPlacement(box, size, { width: window.innerWidth, height: window.innerHeight }));
  }, []);

  useLayoutEffect(() => {
    if (!open) return;
    reposition();
    const frame = requestAnimationFrame(reposition);
    window.addEventListener('resize', reposition);
    window.addEventListener('scroll', reposition, true);
    const outside = (event: PointerEvent) => {
      const target = event.target as Node;
      if (!control.current?.contains(target) && !menu.current?.contains(target)) setOpen(false);
    };
    document.addEventListener('pointerdown', outside, true);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener('resize', reposition);
      window.removeEventListener('scroll', reposition, true);
      document.removeEventListener('pointerdown', outside, true);
    };
  }, [open, reposition]);
  useEffect(() => {
    if (!open) setPlace(null);
  }, [open]);

  if (links.length === 0) {
    if (onSearch === undefined) return null;
    const find = t('sports:findStreams');
    return (
      <button type="button" className="tpc-search" title={find} aria-label={find} onClick={(event) => (event.stopPropagation(), onSearch())}>
        🔍
      </button>
    );
  }

  const primary = links[0];
  const backups = links.length - 1;
  const hasMenu = backups > 0 || onSearch !== undefined;
  const caretTitle = backups > 0 ? `${primary.channel_name} (+${backups} ${t('sports:backupChannels')})` : t('sports:findStreams');
  const classes = ['team-play-control'];
  if (backups > 0) classes.push('has-backups');
  if (open) classes.push('menu-open');
  if (primary.stream_id === playingStreamId) classes.push('is-playing');
  const play = (link: TeamChannelLink) => {
    setOpen(false);
    onPlayLink(link);
  };

  return (
    <div className={classes.join(' ')} ref={control} onClick={(event) => event.stopPropagation()}>
      <button type="button" className="tpc-play" title={`${t('sports:watchOn')}: ${primary.channel_name}`} onClick={() => play(primary)}>
        <span aria-hidden="true">▶</span>
        <span className="tpc-name">{primary.channel_name}</span>
      </button>
      {hasMenu && (
        <button type="button" className="tpc-caret" title={caretTitle} aria-label={caretTitle} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
          ▾
        </button>
      )}
      {open &&
        createPortal(
          <div
            className="tpc-menu"
            role="menu"
            ref={menu}
            style={place === null ? { visibility: 'hidden', top: 0, left: 0 } : { top: place.top, left: place.left }}
          >
            <div className="tpc-menu-title">
              {teamName} {t('sports:streams')} ({links.length})
            </div>
            {links.map((link, index) => (
              <button key={link.id} type="button" role="menuitem" className={link.stream_id === playingStreamId ? 'tpc-item active' : 'tpc-item'} onClick={() => play(link)}>
                <span className={index === 0 ? 'tpc-badge primary' : 'tpc-badge'}>
                  {index === 0 ? t('sports:primaryChannel') : t('sports:backupChannel', { num: index })}
                </span>
                <span className="tpc-name">{link.channel_name}</span>
                {link.stream_id === playingStreamId && <span className="tpc-playing">●</span>}
              </button>
            ))}
            {onSearch !== undefined && (
              <>
                <div className="tpc-separator" role="separator" />
                <button
                  type="button"
                  role="menuitem"
                  className="tpc-item"
                  onClick={() => {
                    setOpen(false);
                    onSearch();
                  }}
                >
                  {t('sports:findStreams')}
                </button>
              </>
            )}
          </div>,
          document.querySelector('.app') ?? document.body,
        )}
    </div>
  );
}
