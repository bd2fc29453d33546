// Asked before a season (or every season) of a series is queued: whether the
// episodes go into the show's and the season's folders or straight into the
// chosen one, with the folder they will land in shown as it will be named.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { safeName, separatorOf } from './downloadNames';
import type { SeasonDownloadMode } from './titleActions';
import './titleActions.css';

export interface SeriesDownloadDialogProps {
  mode: SeasonDownloadMode;
  seriesTitle: string;
  season: number;
  episodeCount: number;
  seasonCount: number;
  basePath: string;
  onConfirm(organise: boolean): void;
  onCancel(): void;
}

/** The folder the first episodes land in, as the preview shows it. */
export function destinationPreview(props: Pick<SeriesDownloadDialogProps, 'mode' | 'seriesTitle' | 'season' | 'seasonCount' | 'basePath'>, organise: boolean): string {
  const sep = separatorOf(props.basePath);
  const base = props.basePath.replace(/[\\/]+$/, '');
  if (!organise) return `${base}${sep}`;
  const season = props.mode === 'single_season' ? `Season ${props.season}` : `Season [1..${props.seasonCount}]`;
  return [base, safeName(props.seriesTitle), season, ''].join(sep);
}

export function SeriesDownloadDialog(props: SeriesDownloadDialogProps) {
  const { t } = useTranslation();
  const [organise, setOrganise] = useState(true);
  const single = props.mode === 'single_season';
  const options = [
    {
      value: true,
      label: t('vod:organizeBySeasonOpt'),
      hint: single
        ? t('vod:organizeBySeasonSubSingle', { title: safeName(props.seriesTitle), season: props.season })
        : t('vod:organizeBySeasonSubAll', { title: safeName(props.seriesTitle) }),
    },
    { value: false, label: t('vod:saveToRootOpt'), hint: t('vod:saveToRootSub') },
  ];
  return (
    <Dialog
      title={single ? t('vod:downloadSeason', { num: props.season }) : t('vod:downloadAllModalTitle')}
      onClose={props.onCancel}
      className="series-download-dialog"
      backdrop
    >
      <p className="series-download-summary">
        <strong>{props.seriesTitle}</strong>
        <span>
          {single
            ? t('vod:singleSeasonSummary', { season: props.season, count: props.episodeCount })
            : t('vod:allSeasonsSummary', { seasonCount: props.seasonCount, count: props.episodeCount })}
        </span>
      </p>
      <fieldset className="series-download-options">
        <legend>{t('vod:folderOrganization')}</legend>
        {options.map((option) => (
          <label key={String(option.value)} className={organise === option.value ? 'series-download-option active' : 'series-download-option'}>
            <input type="radio" name="series-download-organise" checked={organise === option.value} onChange={() => setOrganise(option.value)} />
            <span className="series-download-option-text">
              <span className="series-download-option-label">{option.label}</span>
              <span className="series-download-option-hint">{option.hint}</span>
            </span>
          </label>
        ))}
      </fieldset>
      <div className="series-download-preview">
        <span>{t('vod:pathPreview')}</span>
        <code>{destinationPreview(props, organise)}</code>
      </div>
      <footer className="modal-footer">
        <button type="button" className="modal-btn modal-btn-secondary" onClick={props.onCancel}>
          {t('common:cancel')}
        </button>
        <button type="button" className="modal-btn modal-btn-primary" onClick={() => props.onConfirm(organise)}>
          {t('vod:startDownload')}
        </button>
      </footer>
    </Dialog>
  );
}
