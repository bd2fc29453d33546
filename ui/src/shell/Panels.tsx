// The screens that the shell mounts. Each later feature replaces its panel's
// body; the shell only decides which one shows.
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';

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

export function UnsavedNuvioDialog({ onAnswer }: { onAnswer(answer: 'save' | 'discard' | 'cancel'): void }) {
  const { t } = useTranslation();
  return (
    <Dialog
      className="confirm-dialog"
      role="alertdialog"
      title={t('settings:unsavedChanges')}
      onClose={() => onAnswer('cancel')}
      closeButton={false}
      backdrop
    >
      <p>{t('settings:unsavedHomeLayoutConfirm')}</p>
      <div className="confirm-dialog-actions">
        <button type="button" onClick={() => onAnswer('save')}>
          {t('common:save')}
        </button>
        <button type="button" onClick={() => onAnswer('discard')}>
          {t('settings:discardChanges')}
        </button>
      </div>
    </Dialog>
  );
}
