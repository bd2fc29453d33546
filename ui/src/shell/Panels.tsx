// The screens that the shell mounts. Each later feature replaces its panel's
// body; the shell only decides which one shows.
import { useTranslation } from 'react-i18next';

export function NamedPanel({ view, title }: { view: string; title: string }) {
  return (
    <section className={`view-panel view-panel-${view}`} data-view={view} aria-label={title}>
      <h2 className="view-panel-title">{title}</h2>
    </section>
  );
}

export function usePanelTitles(): Record<string, string> {
  const { t } = useTranslation();
  return {
    guide: t('nav:items.liveTv'),
    movies: t('nav:items.movies'),
    series: t('nav:items.series'),
    dvr: t('nav:items.dvr'),
    sports: t('nav:items.sports'),
    calendar: t('settings:tvcalendar.title'),
    stremio: t('nav:items.stremioAddons'),
    nuvio: t('nav:items.nuvio'),
    jellyfin: t('nav:items.jellyfin'),
  };
}

export function SettingsPopup({ tab, onClose }: { tab: string; onClose(): void }) {
  const { t } = useTranslation();
  return (
    <div className="settings-popup" role="dialog" aria-label={t('settings:title')} data-tab={tab}>
      <header className="settings-popup-header">
        <h2>{t('settings:title')}</h2>
        <button type="button" className="settings-popup-close" aria-label={t('common:close')} onClick={onClose}>
          ×
        </button>
      </header>
    </div>
  );
}

export function AdvancedSearchDialog({ onClose }: { onClose(): void }) {
  const { t } = useTranslation();
  return (
    <div className="advanced-search-dialog" role="dialog" aria-label={t('epg:advancedSearch')}>
      <header>
        <h2>{t('epg:advancedSearch')}</h2>
        <button type="button" aria-label={t('common:close')} onClick={onClose}>
          ×
        </button>
      </header>
    </div>
  );
}

export function UnsavedNuvioDialog({ onAnswer }: { onAnswer(answer: 'save' | 'discard' | 'cancel'): void }) {
  return (
    <div className="confirm-dialog-backdrop" onClick={() => onAnswer('cancel')}>
      <div className="confirm-dialog" role="alertdialog" aria-label="Unsaved Changes" onClick={(e) => e.stopPropagation()}>
        <h2>Unsaved Changes</h2>
        <p>Changes aren't saved, would you like to save homepage layout?</p>
        <div className="confirm-dialog-actions">
          <button type="button" onClick={() => onAnswer('save')}>
            Save
          </button>
          <button type="button" onClick={() => onAnswer('discard')}>
            Discard Changes
          </button>
        </div>
      </div>
    </div>
  );
}
