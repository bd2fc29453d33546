// Where a title plays: the split play button of a movie page, the default
// player control of a series page and the player part of the trailer menu.
// The main window's player, the pop-out (inside the desktop program, which
// runs it) and the external player the user set are offered.
import { useEffect, useId, useRef, useState, type ReactNode, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { isDesktopShell } from '../bridge';
import './titleActions.css';

export type PlayerMode = 'embedded' | 'popout' | 'external';

type OfferedMode = PlayerMode;
const offeredModes = (): readonly OfferedMode[] => (isDesktopShell() ? ['embedded', 'popout', 'external'] : ['embedded', 'external']);

/** The offered mode a stored choice stands for. */
export function offeredMode(mode: unknown): OfferedMode {
  if (mode === 'external') return 'external';
  return mode === 'popout' && isDesktopShell() ? 'popout' : 'embedded';
}

/**
 * The open state of a button's menu: the first item takes the focus on
 * opening, and Escape closes the menu rather than the page under it.
 */
export function useSplitMenu(): { open: boolean; setOpen(open: boolean | ((open: boolean) => boolean)): void; menuRef: RefObject<HTMLDivElement | null> } {
  const [open, setOpen] = useState(false);
  const menuRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    menuRef.current?.querySelector<HTMLElement>('[role^="menuitem"]')?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      setOpen(false);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [open]);
  return { open, setOpen, menuRef };
}

function useModeTexts() {
  const { t } = useTranslation();
  return {
    short: (mode: OfferedMode) => (mode === 'external' ? t('player:external') : mode === 'popout' ? t('player:popout') : t('player:embedded')),
    name: (mode: OfferedMode) =>
      mode === 'external' ? t('player:externalPlayer') : mode === 'popout' ? t('player:popoutPlayer') : t('player:embeddedPlayer'),
    description: (mode: OfferedMode) =>
      mode === 'external'
        ? t('player:externalPlayerDesc')
        : mode === 'popout'
          ? t('player:popoutPlayerDesc')
          : t('player:embeddedPlayerDesc'),
  };
}

/** The offered player modes as radio items of a menu, under a heading. */
export function DefaultPlayerModeMenu({ heading, mode, onSelect }: { heading: string; mode: unknown; onSelect(mode: OfferedMode): void }) {
  const texts = useModeTexts();
  const id = useId();
  const current = offeredMode(mode);
  return (
    <>
      <div className="vod-split-menu-heading">{heading}</div>
      {offeredModes().map((entry) => (
        <button
          key={entry}
          type="button"
          role="menuitemradio"
          aria-checked={current === entry}
          aria-label={texts.name(entry)}
          aria-describedby={`${id}-${entry}`}
          onClick={() => onSelect(entry)}
        >
          <span className="vod-mode-name">{texts.name(entry)}</span>
          <span id={`${id}-${entry}`} className="vod-mode-description">
            {texts.description(entry)}
          </span>
        </button>
      ))}
    </>
  );
}

/** A control with a menu of player modes below it; `children` draw the control's own part. */
function ModeMenuButton(props: {
  className: string;
  mode: unknown;
  toggleClassName: string;
  toggleContent: ReactNode;
  onSelect(mode: OfferedMode): void;
  children?: ReactNode;
}) {
  const { t } = useTranslation();
  const texts = useModeTexts();
  const { open, setOpen, menuRef } = useSplitMenu();
  const current = offeredMode(props.mode);
  return (
    <div className={props.className}>
      {props.children}
      <button
        type="button"
        className={props.toggleClassName}
        aria-label={t('player:choosePlayerMode', { mode: texts.short(current) })}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        {props.toggleContent}
      </button>
      {open && (
        <div ref={menuRef} className="vod-split-menu vod-mode-menu" role="menu" aria-label={t('player:playerOptions')}>
          <DefaultPlayerModeMenu
            heading={t('player:selectDefaultPlayerMode')}
            mode={current}
            onSelect={(mode) => {
              setOpen(false);
              props.onSelect(mode);
            }}
          />
        </div>
      )}
    </div>
  );
}

/**
 * Play with the default player, or pick another in the menu: the pick plays
 * there and becomes the default.
 */
export function SplitPlayButton(props: {
  mode: unknown;
  label: ReactNode;
  disabled?: boolean;
  playRef?: RefObject<HTMLButtonElement | null>;
  onPlay(mode: OfferedMode): void;
  onSelectMode(mode: OfferedMode): void;
}) {
  const { t } = useTranslation();
  const texts = useModeTexts();
  const current = offeredMode(props.mode);
  return (
    <ModeMenuButton
      className="vod-split-button vod-play-split"
      mode={current}
      toggleClassName="vod-detail-play vod-split-toggle vod-play-mode"
      toggleContent={`${texts.short(current)} ▾`}
      onSelect={(mode) => {
        props.onSelectMode(mode);
        props.onPlay(mode);
      }}
    >
      <button
        ref={props.playRef}
        type="button"
        className="vod-detail-play"
        title={t('player:playerModeTitle', { label: t('vod:play'), mode: texts.short(current) })}
        onClick={() => props.onPlay(current)}
        disabled={props.disabled}
      >
        {props.label}
      </button>
    </ModeMenuButton>
  );
}

/** The default player of a page without one play button (a series): "Player: …" and its menu. */
export function PlayerModeButton({ mode, onSelectMode }: { mode: unknown; onSelectMode(mode: OfferedMode): void }) {
  const { t } = useTranslation();
  const texts = useModeTexts();
  return (
    <ModeMenuButton
      className="vod-mode-button"
      mode={mode}
      toggleClassName="vod-detail-action"
      toggleContent={`${t('player:playerLabel', { mode: texts.short(offeredMode(mode)) })} ▾`}
      onSelect={onSelectMode}
    />
  );
}
