// The results of the probe manager: tabs with counts, the search, the
// sortable table, and under a row the user-agent comparison of its link.
import { Fragment } from 'react';
import { useTranslation } from 'react-i18next';
import type { ProbeResult, UserAgentProbeResult } from '../probe';
import { RESULT_TABS, tabCount, visibleResults, type ResultTab, type SortColumn, type TableView } from './probeHealth';

export interface UaPanel {
  streamId: string;
  loading: boolean;
  answers: UserAgentProbeResult[];
  error: string | null;
}

interface Props {
  results: readonly ProbeResult[];
  view: TableView;
  onView(view: TableView): void;
  reprobing: string | null;
  uaPanel: UaPanel | null;
  canPlay(result: ProbeResult): boolean;
  onPlay(result: ProbeResult): void;
  onReprobe(result: ProbeResult): void;
  onCompare(result: ProbeResult): void;
}

const TAB_KEYS: Record<ResultTab, string> = {
  all: 'probe:tabAll',
  alive: 'probe:tabAlive',
  dead: 'probe:tabDead',
  geoblocked: 'probe:tabGeoblocked',
  drm: 'probe:tabDrm',
  '4K': 'probe:tab4k',
  '1080p': 'probe:tab1080p',
  '720p': 'probe:tab720p',
  SD: 'probe:tabSd',
};

const COLUMNS: readonly [SortColumn, string][] = [
  ['status', 'probe:colStatus'],
  ['name', 'probe:colChannel'],
  ['quality', 'probe:colQuality'],
  ['fps', 'probe:colFps'],
  ['video', 'probe:colVideo'],
  ['audio', 'probe:colAudio'],
  ['videoBitrate', 'probe:colVideoBitrate'],
  ['audioBitrate', 'probe:colAudioBitrate'],
  ['latency', 'probe:colLatency'],
];

const STATUS_KEYS: Readonly<Record<string, string>> = {
  alive: 'probe:alive',
  dead: 'probe:dead',
  geoblocked: 'probe:geoblocked',
  drm: 'probe:drm',
};

const QUALITY_CLASS: Readonly<Record<string, string>> = { '4K': 'uhd4k', '1080p': 'fhd1080', '720p': 'hd720' };

const UA_LABEL_KEYS: Readonly<Record<string, string>> = {
  source: 'probe:uaRowSource',
  none: 'probe:uaRowNone',
  browser: 'probe:uaRowBrowser',
};

const num = (value: number | null | undefined): value is number => typeof value === 'number' && Number.isFinite(value);

export function StatusPill({ status }: { status: string }) {
  const { t } = useTranslation();
  const key = STATUS_KEYS[status];
  return <span className={`cpm-pill cpm-pill-${status}`}>{key === undefined ? status : t(key)}</span>;
}

function UaRows({ panel }: { panel: UaPanel }) {
  const { t } = useTranslation();
  return (
    <div className="cpm-ua-panel" aria-live="polite">
      <p className="cpm-muted">{t('probe:uaCompareExplainer')}</p>
      {panel.loading && <p>{t('probe:uaCompareLoading')}</p>}
      {panel.error !== null && <p className="cpm-error">{panel.error}</p>}
      {panel.answers.map((answer) => (
        <div className="cpm-ua-row" key={answer.id}>
          <span className="cpm-ua-label">{UA_LABEL_KEYS[answer.id] === undefined ? answer.label : t(UA_LABEL_KEYS[answer.id])}</span>
          <StatusPill status={answer.status} />
          <span>
            {num(answer.http_status) ? `HTTP ${answer.http_status}` : t('probe:uaNoStatus')}
            {num(answer.latency_ms) && ` · ${t('probe:msValue', { count: Math.round(answer.latency_ms) })}`}
          </span>
          {answer.error_reason && <span className="cpm-error">{answer.error_reason}</span>}
          {answer.user_agent && (
            <span className="cpm-ua-agent" title={answer.user_agent}>
              {answer.user_agent}
            </span>
          )}
        </div>
      ))}
    </div>
  );
}

export function ProbeResultsTable({ results, view, onView, reprobing, uaPanel, canPlay, onPlay, onReprobe, onCompare }: Props) {
  const { t } = useTranslation();
  const rows = visibleResults(results, view);
  const sortBy = (column: SortColumn) =>
    onView({ ...view, sort: column, ascending: view.sort === column ? !view.ascending : true });
  return (
    <section className="cpm-results">
      <div className="cpm-tabs" role="tablist">
        {RESULT_TABS.map((tab) => (
          <button
            key={tab}
            type="button"
            role="tab"
            aria-selected={view.tab === tab}
            className={view.tab === tab ? 'cpm-tab active' : 'cpm-tab'}
            onClick={() => onView({ ...view, tab })}
          >
            {t(TAB_KEYS[tab], { count: tabCount(results, tab) })}
          </button>
        ))}
        <input
          className="cpm-input cpm-search"
          type="search"
          placeholder={t('probe:searchResults')}
          aria-label={t('probe:searchResults')}
          value={view.search}
          onChange={(event) => onView({ ...view, search: event.target.value })}
        />
      </div>
      {results.length === 0 ? (
        <p className="cpm-empty">{t('probe:emptyStartProbe')}</p>
      ) : rows.length === 0 ? (
        <p className="cpm-empty">{t('probe:emptyNoResults')}</p>
      ) : (
        <div className="cpm-table-wrap">
          <table className="cpm-table">
            <thead>
              <tr>
                {COLUMNS.map(([column, key]) => (
                  <th key={column} aria-sort={view.sort === column ? (view.ascending ? 'ascending' : 'descending') : 'none'}>
                    <button type="button" className="cpm-sort" onClick={() => sortBy(column)}>
                      {t(key)}
                      {view.sort === column && <span aria-hidden="true">{view.ascending ? ' ▲' : ' ▼'}</span>}
                    </button>
                  </th>
                ))}
                <th>{t('probe:colDiagnostic')}</th>
                <th>{t('probe:colActions')}</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((row) => {
                const quality = row.quality_label ?? row.resolution ?? '';
                return (
                  <Fragment key={row.stream_id}>
                    <tr className="cpm-row" data-stream-id={row.stream_id} data-status={row.status}>
                      <td><StatusPill status={row.status} /></td>
                      <td>
                        <div className="cpm-name">{row.name}</div>
                        {row.category_name && <div className="cpm-muted">{row.category_name}</div>}
                      </td>
                      <td>
                        {quality === '' ? '-' : <span className={`cpm-quality ${QUALITY_CLASS[quality] ?? 'sd'}`}>{quality}</span>}
                      </td>
                      <td>{num(row.fps) ? t('probe:fpsValue', { count: Math.round(row.fps) }) : '-'}</td>
                      <td>{row.video_codec ?? '-'}</td>
                      <td>{[row.audio_codec, row.audio_channels].filter(Boolean).join(' · ') || '-'}</td>
                      <td>{num(row.video_bitrate_kbps) ? t('probe:kbpsValue', { count: Math.round(row.video_bitrate_kbps) }) : '-'}</td>
                      <td>{num(row.audio_bitrate_kbps) ? t('probe:kbpsValue', { count: Math.round(row.audio_bitrate_kbps) }) : '-'}</td>
                      <td>{num(row.latency_ms) ? t('probe:msValue', { count: Math.round(row.latency_ms) }) : '-'}</td>
                      <td>
                        <span className={row.error_reason ? 'cpm-detail cpm-error' : 'cpm-detail'} title={row.error_reason ?? undefined}>
                          {row.error_reason || t('probe:ok')}
                        </span>
                      </td>
                      <td>
                        <div className="cpm-actions">
                          {canPlay(row) && (
                            <button type="button" className="cpm-icon-btn" title={t('probe:playPreview')} aria-label={t('probe:playPreview')} onClick={() => onPlay(row)}>
                              ▶
                            </button>
                          )}
                          <button
                            type="button"
                            className="cpm-icon-btn"
                            title={t('probe:reprobeChannel')}
                            aria-label={t('probe:reprobeChannel')}
                            disabled={reprobing === row.stream_id}
                            onClick={() => onReprobe(row)}
                          >
                            {reprobing === row.stream_id ? '...' : '↻'}
                          </button>
                          <button
                            type="button"
                            className={uaPanel?.streamId === row.stream_id ? 'cpm-icon-btn active' : 'cpm-icon-btn'}
                            title={t('probe:uaCompareTitle')}
                            aria-label={t('probe:uaCompareTitle')}
                            aria-expanded={uaPanel?.streamId === row.stream_id}
                            onClick={() => onCompare(row)}
                          >
                            UA
                          </button>
                        </div>
                      </td>
                    </tr>
                    {uaPanel?.streamId === row.stream_id && (
                      <tr className="cpm-ua-line">
                        <td colSpan={COLUMNS.length + 2}>
                          <UaRows panel={uaPanel} />
                        </td>
                      </tr>
                    )}
                  </Fragment>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}
