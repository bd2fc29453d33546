// The probe manager's options, progress line, score card and count cards.
import { useTranslation } from 'react-i18next';
import type { ProbeProgress, ProbeResult, ProbeSummary } from '../probe';
import type { ProbeHealth } from './probeHealth';

export interface ScanOptions {
  concurrency: number;
  timeout: number;
  retries: number;
  autoSave: boolean;
  measureBitrate: boolean;
}

interface OptionsProps {
  options: ScanOptions;
  onChange(options: ScanOptions): void;
  running: boolean;
  ffmpegAvailable: boolean;
}

export function ProbeOptionsPanel({ options, onChange, running, ffmpegAvailable }: OptionsProps) {
  const { t } = useTranslation();
  const set = (patch: Partial<ScanOptions>) => onChange({ ...options, ...patch });
  return (
    <section className="cpm-options">
      <label className="cpm-check">
        <input type="checkbox" checked={options.autoSave} onChange={(e) => set({ autoSave: e.target.checked })} />
        {t('probe:autoSaveBadges')}
      </label>
      <label className="cpm-check" title={t('probe:measureBitrateTitle')}>
        <input
          type="checkbox"
          checked={options.measureBitrate}
          disabled={!ffmpegAvailable}
          onChange={(e) => set({ measureBitrate: e.target.checked })}
        />
        {t('probe:measureBitrate')}
      </label>
      <label className="cpm-slider" title={options.concurrency > 1 ? t('probe:concurrencyWarning') : t('probe:concurrencySafe')}>
        <span>
          {t('probe:concurrencyLabel', { count: options.concurrency })}
          {options.concurrency > 1 && <span className="cpm-warning-badge">{t('probe:concurrencySlots', { count: options.concurrency })}</span>}
        </span>
        <input type="range" min={1} max={5} value={options.concurrency} disabled={running} onChange={(e) => set({ concurrency: Number(e.target.value) })} />
      </label>
      <label className="cpm-slider">
        <span>{t('probe:timeoutLabel', { count: options.timeout })}</span>
        <input type="range" min={3} max={15} value={options.timeout} disabled={running} onChange={(e) => set({ timeout: Number(e.target.value) })} />
      </label>
      <label className="cpm-slider" title={t('probe:retryTitle')}>
        <span>{options.retries === 0 ? t('probe:maxRetriesOff') : t('probe:maxRetriesOn', { count: options.retries })}</span>
        <input type="range" min={0} max={5} value={options.retries} disabled={running} onChange={(e) => set({ retries: Number(e.target.value) })} />
      </label>
    </section>
  );
}

interface DashboardProps {
  running: boolean;
  paused: boolean;
  progress: ProbeProgress | null;
  summary: ProbeSummary | null;
  results: readonly ProbeResult[];
  targetCount: number;
  health: ProbeHealth;
}

const ringColour = (overall: number) => (overall >= 8 ? '#4ade80' : overall >= 5 ? '#facc15' : '#f87171');

export function ProbeDashboard({ running, paused, progress, summary, results, targetCount, health }: DashboardProps) {
  const { t } = useTranslation();
  const current = progress?.current ?? results.length;
  const total = progress?.total ?? targetCount;
  const percent = Math.min(100, Math.round((current / Math.max(1, total)) * 100));
  const count = (pick: (r: ProbeResult) => boolean) => results.filter(pick).length;
  const status = (s: string) => count((r) => r.status === s);
  const quality = (q: string) => count((r) => r.quality_label === q);
  const showProgress = running || progress !== null || summary !== null;
  return (
    <section className="cpm-dashboard">
      {showProgress && (
        <div className="cpm-progress" aria-live="polite">
          <div className="cpm-progress-head">
            <strong className="cpm-progress-title">
              {running ? (paused ? t('probe:probePaused') : t('probe:probing')) : t('probe:probeCompleted')}
            </strong>
            {running && progress?.active_stream_name && <span className="cpm-chip">{progress.active_stream_name}</span>}
          </div>
          <div className="cpm-muted">
            {t('probe:progressCount', { current, total, percent })}
            {progress !== null && ` • ${t('probe:chPerSec', { count: progress.channels_per_sec })}`}
            {progress?.eta_secs !== null && progress?.eta_secs !== undefined && ` • ${t('probe:eta', { count: progress.eta_secs })}`}
          </div>
          <div className="cpm-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
            <div className="cpm-bar-fill" style={{ width: `${percent}%` }} />
          </div>
        </div>
      )}
      <div className="cpm-cards">
        <div className="cpm-score" style={{ borderColor: ringColour(health.overall) }}>
          <div className="cpm-score-value">
            {health.overall.toFixed(1)}
            <span className="cpm-muted">/10</span>
          </div>
          <div className="cpm-muted">{t('probe:healthScore')}</div>
          <div className="cpm-score-label" style={{ color: ringColour(health.overall) }}>{health.statusLabel}</div>
        </div>
        {(
          [
            ['alive', t('probe:alive'), status('alive')],
            ['dead', t('probe:dead'), status('dead')],
            ['geoblocked', t('probe:geoblocked'), status('geoblocked')],
            ['drm', t('probe:drm'), status('drm')],
            ['q4k', t('probe:quality4k'), quality('4K')],
            ['q1080', t('probe:quality1080p'), quality('1080p')],
            ['q720', t('probe:quality720p'), quality('720p')],
            ['qsd', t('probe:qualitySd'), quality('SD')],
          ] as const
        ).map(([key, label, value]) => (
          <div key={key} className={`cpm-card cpm-card-${key}`}>
            <div className="cpm-card-value">{value}</div>
            <div className="cpm-muted">{label}</div>
          </div>
        ))}
      </div>
    </section>
  );
}
