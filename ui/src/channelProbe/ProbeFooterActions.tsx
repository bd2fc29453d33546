// The footer actions that turn a scan into something lasting: the health
// report (CSV, JSON or M3U, saved through the desktop's save dialog) and, in
// the failover and sports scopes, the quality ordering of the groups with a
// preview of the new order before anything is written.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { logWarn } from '../common/logger';
import { redactSecrets } from '../common/redact';
import type { useModalDialog } from '../common/useModalDialog';
import type { ProbeResult, ProbeSummary } from '../probe';
import type { ProbeHealth } from './probeHealth';
import { csvReport, jsonReport, m3uReport, reportFileName, type ReportFormat } from './probeReport';
import { channelsById, type ProbeScope, type ProbeSource } from './probeTargets';
import { applySortPreview, buildSortPreview, readSortMode, writeSortMode, type PreviewGroup, type SortMode } from './qualityOrder';

interface Props {
  results: readonly ProbeResult[];
  summary: ProbeSummary | null;
  health: ProbeHealth;
  scope: ProbeScope;
  league: string;
  selectedSources: readonly ProbeSource[];
  sources: ReadonlyMap<string, ProbeSource>;
  categoryNames: ReadonlyMap<string, string>;
  modal: ReturnType<typeof useModalDialog>;
}

const MIME: Record<ReportFormat, string> = { json: 'application/json', csv: 'text/csv', m3u: 'text/plain' };
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The in-page download, for a bridge without the desktop's save functions. */
function download(text: string, name: string, format: ReportFormat) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([text], { type: MIME[format] }));
  link.download = `${name}.${format}`;
  link.hidden = true;
  document.body.appendChild(link);
  link.click();
  setTimeout(() => {
    link.remove();
    URL.revokeObjectURL(link.href);
  }, 300);
}

export function ProbeFooterActions({ results, summary, health, scope, league, selectedSources, sources, categoryNames, modal }: Props) {
  const { t } = useTranslation();
  const [choosing, setChoosing] = useState(false);
  const [mode, setMode] = useState<SortMode>(readSortMode);
  const [preparing, setPreparing] = useState(false);
  const [preview, setPreview] = useState<PreviewGroup[] | null>(null);
  const [sorted, setSorted] = useState(false);
  const sortedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(sortedTimer.current), []);
  const groupScope = scope === 'failover' || scope === 'sports-linked';

  const exportAs = async (format: ReportFormat) => {
    setChoosing(false);
    const alive = results.filter((r) => r.status === 'alive');
    if (format === 'm3u' && alive.length === 0) {
      modal.showInfo(t('probe:noAliveChannels'), t('probe:noAliveToExport'), t('probe:ok'));
      return;
    }
    const name = reportFileName();
    let text: string;
    try {
      text =
        format === 'json'
          ? jsonReport(summary, health, results)
          : format === 'csv'
            ? csvReport(results)
            : m3uReport({ results: alive, channels: new Map((await channelsById(alive.map((r) => r.stream_id))).map((c) => [c.stream_id, c])), selectedSources, sources, categoryNames });
    } catch (error) {
      logWarn('[Probe] Building the report failed:', redactSecrets(errorText(error)));
      return;
    }
    const storage = window.storage;
    const save = format === 'json' ? storage?.saveJsonFile : format === 'csv' ? storage?.saveCsvFile : storage?.saveM3UFile;
    if (save !== undefined && storage !== undefined) {
      try {
        const answer = await save.call(storage, text, format === 'json' ? `${name}.json` : name);
        if ('canceled' in answer && answer.canceled) return;
        if ('success' in answer && answer.success) {
          const path = answer.data.filePath;
          const message =
            format === 'json'
              ? t('probe:reportSavedJson', { path })
              : format === 'csv'
                ? t('probe:reportSavedCsv', { path })
                : t('probe:reportSavedM3u', { count: alive.length, path });
          modal.showSuccess(t('probe:reportExported'), message, t('probe:done'));
          return;
        }
      } catch (error) {
        logWarn('[Probe] Saving the report failed; downloading it instead:', redactSecrets(errorText(error)));
      }
    }
    try {
      download(text, name, format);
      modal.showSuccess(t('probe:reportDownloaded'), t('probe:reportDownloadedMsg', { format: format.toUpperCase() }), t('probe:done'));
    } catch {
      // A download the page cannot start leaves nothing to tell.
    }
  };

  const failed = (error: unknown) => {
    logWarn('[Probe] Sorting by quality failed:', errorText(error));
    modal.showError(t('probe:sortFailed'), t('probe:sortFailedMsg'), t('probe:ok'));
  };

  const prepareSort = async () => {
    setPreparing(true);
    try {
      setPreview(await buildSortPreview(scope === 'failover' ? 'failover' : 'sports-linked', mode, league));
    } catch (error) {
      failed(error);
    } finally {
      setPreparing(false);
    }
  };

  const confirmSort = async () => {
    const groups = preview ?? [];
    setPreview(null);
    try {
      await applySortPreview(groups);
      setSorted(true);
      clearTimeout(sortedTimer.current);
      sortedTimer.current = setTimeout(() => setSorted(false), 3000);
    } catch (error) {
      failed(error);
    }
  };

  const modeName = mode === 'bitrate' ? t('probe:sortByBitrate') : t('probe:sortByResolution');
  return (
    <>
      {groupScope && (
        <div className="cpm-sort-controls" role="group" aria-label={t('probe:sortModeLabel')}>
          <span className="cpm-label">{t('probe:sortModeLabel')}</span>
          {(['resolution', 'bitrate'] as const).map((choice) => (
            <button
              key={choice}
              type="button"
              className={mode === choice ? 'cpm-tab active' : 'cpm-tab'}
              aria-pressed={mode === choice}
              title={choice === 'bitrate' ? t('probe:sortModeBitrateHint') : t('probe:sortModeResolutionHint')}
              onClick={() => {
                setMode(choice);
                writeSortMode(choice);
              }}
            >
              {choice === 'bitrate' ? t('probe:sortByBitrate') : t('probe:sortByResolution')}
            </button>
          ))}
          <button type="button" className="cpm-btn" disabled={preparing} onClick={() => void prepareSort()}>
            {sorted ? t('probe:sortedByQuality') : scope === 'failover' ? t('probe:sortFailoverGroups') : t('probe:sortTeamChannels')}
          </button>
        </div>
      )}
      {results.length > 0 && (
        <button type="button" className="cpm-btn" onClick={() => setChoosing(true)}>
          {t('probe:exportReport')}
        </button>
      )}
      {choosing && (
        <Dialog title={t('probe:exportTitle')} onClose={() => setChoosing(false)} className="modal-container cpm-choice-dialog" backdrop>
          <div className="modal-body">
            <p className="modal-message">{t('probe:exportMessage')}</p>
            {(
              [
                ['csv', t('probe:exportCsv'), t('probe:exportCsvSub')],
                ['json', t('probe:exportJson'), t('probe:exportJsonSub')],
                ['m3u', t('probe:exportM3u'), t('probe:exportM3uSub')],
              ] as const
            ).map(([format, label, sub]) => (
              <button key={format} type="button" className="cpm-choice" onClick={() => void exportAs(format)}>
                <strong>{label}</strong>
                <span className="cpm-muted">{sub}</span>
              </button>
            ))}
          </div>
          <footer className="modal-footer">
            <button type="button" className="modal-btn modal-btn-secondary" onClick={() => setChoosing(false)}>
              {t('probe:cancel')}
            </button>
          </footer>
        </Dialog>
      )}
      {preview !== null && (
        <Dialog title={t('probe:confirmSortTitle')} role="alertdialog" onClose={() => setPreview(null)} className="modal-container cpm-choice-dialog" backdrop>
          <div className="modal-body">
            <p className="modal-message">{t('probe:confirmSortMsg', { mode: modeName })}</p>
            <h3 className="cpm-label">{t('probe:sortPreviewTitle')}</h3>
            <div className="cpm-preview">
              {preview.map((group) => (
                <section key={group.label} className="cpm-preview-group">
                  <strong>{group.label}</strong>
                  <ol>
                    {group.channels.map((channel, index) => (
                      <li key={channel.stream_id} className={index === 0 ? 'cpm-preview-primary' : undefined}>
                        <span>{channel.name}</span>
                        {channel.quality !== '' && <span className="cpm-muted"> · {channel.quality}</span>}
                      </li>
                    ))}
                  </ol>
                </section>
              ))}
            </div>
          </div>
          <footer className="modal-footer">
            <button type="button" className="modal-btn modal-btn-secondary" onClick={() => setPreview(null)}>
              {t('probe:cancel')}
            </button>
            <button type="button" className="modal-btn modal-btn-primary modal-btn-dangerous" onClick={() => void confirmSort()}>
              {t('probe:sortConfirmBtn')}
            </button>
          </footer>
        </Dialog>
      )}
    </>
  );
}
