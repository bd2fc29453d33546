// The trailer control of a detail page: a play button and a menu for the
// trailer's kind and the player it opens in, both kept in the settings.
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { addToast } from '../common/toastStore';
import type { VodKind } from './browse';
import { DefaultPlayerModeMenu, useSplitMenu } from './PlayerModeMenu';
import { pickTrailer, playTrailer, type TrailerPlayerMode, type TrailerSource, type VodTrailers } from './trailers';

export interface TrailerSplitButtonProps {
  kind: VodKind;
  title: string;
  trailers: VodTrailers;
  backdrop?: string;
  logo?: string;
}

export function TrailerSplitButton({ kind, title, trailers, backdrop, logo }: TrailerSplitButtonProps) {
  const { t } = useTranslation();
  const source = useSettingsStore((s) => s.trailerSource) as TrailerSource | undefined;
  const mode = (useSettingsStore((s) => s.trailerPlayerMode) as TrailerPlayerMode | undefined) ?? 'embedded';
  const { open, setOpen, menuRef } = useSplitMenu();

  const play = () => {
    const url = pickTrailer(source ?? 'source', trailers.sourceTrailerUrl, trailers.tmdbTrailerUrl);
    if (url === undefined) {
      addToast(kind === 'movie' ? t('vod:noTrailerMovie') : t('vod:noTrailerSeries'), 'error');
      return;
    }
    playTrailer(url, title, mode, backdrop, logo, t('vod:trailerSuffix'));
  };
  const store = useSettingsStore.getState();
  const both = trailers.sourceTrailerUrl !== undefined && trailers.tmdbTrailerUrl !== undefined;

  return (
    <div className="vod-split-button vod-trailer-button">
      <button type="button" className="vod-detail-action" onClick={play} disabled={trailers.loading && !trailers.sourceTrailerUrl}>
        ▶ {t('player:trailer')}
      </button>
      <button
        type="button"
        className="vod-detail-action vod-split-toggle"
        aria-label={t('player:trailerOptions')}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        ▾
      </button>
      {open && (
        <div ref={menuRef} className="vod-split-menu" role="menu" aria-label={t('player:trailerOptions')}>
          {both && (
            <>
              <div className="vod-split-menu-heading">{t('player:source')}</div>
              {(
                [
                  ['source', t('player:source')],
                  ['tmdb', t('settings:tmdb.tabs.tmdb')],
                ] as const
              ).map(([value, label]) => (
                <button
                  key={value}
                  type="button"
                  role="menuitemradio"
                  aria-checked={(source ?? 'source') === value}
                  onClick={() => {
                    store.setTrailerSource(value);
                    setOpen(false);
                  }}
                >
                  {label}
                </button>
              ))}
            </>
          )}
          <DefaultPlayerModeMenu
            heading={t('player:playback')}
            mode={mode}
            onSelect={(entry) => {
              store.setTrailerPlayerMode(entry);
              setOpen(false);
            }}
          />
        </div>
      )}
    </div>
  );
}
