// The `sources` tab of the settings overlay: the playlist sources with their
// counts and per-source syncs, the add/edit form, and the data refresh
// intervals. Syncs run outside the screen, so the list stays usable while
// they do.
import { useContext, useEffect, useId, useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { db } from '../../data/database';
import { removeSourceLibraryRows } from '../../data/operations';
import { useDbQuery } from '../../data/useDbQuery';
import type { SettingsScreenProps } from '../../settings/panel/SettingsPanel';
import { settingNotSavedText } from '../../settings/panel/writeSetting';
import { addToast } from '../../shell/toastStore';
import { SourcesVersionContext } from '../../shell/SourcesVersionContext';
import type { Source } from '../source';
import { checkSourceAddress } from './sourceAddress';
import { GlobalEpgLinks } from './GlobalEpgLinks';
import { GlobalUserAgent } from './GlobalUserAgent';
import { SourceFormView } from './SourceFormView';
import { BulkPortalsView } from './BulkPortalsView';
import { StalkerPreferences } from './StalkerPreferences';
import { startChannelSync, startVodSync, useSourceSyncState } from './sourceSyncState';
import { purgeSourceReferences } from './purgeSourceReferences';

type SubTab = 'source' | 'epg' | 'refresh' | 'stalker_prefs' | 'globalUa';
const SUB_TABS: readonly SubTab[] = ['source', 'epg', 'refresh', 'stalker_prefs', 'globalUa'];
const SUB_TAB_LABEL_KEYS: Record<SubTab, string> = {
  source: 'settings:sources.tabs.source',
  epg: 'settings:sources.tabs.epg',
  refresh: 'settings:sources.tabs.refresh',
  stalker_prefs: 'settings:sources.tabs.stalkerPrefs',
  globalUa: 'settings:sources.tabs.globalUa',
};

interface MetaRow {
  source_id: string;
  channel_count?: number | null;
  category_count?: number | null;
  vod_movie_count?: number | null;
  vod_series_count?: number | null;
  last_synced?: string | null;
  error?: string | null;
}

const REFRESH_CHOICES: readonly [hours: number, key: string][] = [
  [0, 'settings:dataRefresh.manualOnly'],
  [5 / 60, 'settings:dataRefresh.every5m'],
  [0.5, 'settings:dataRefresh.every30m'],
  [1, 'settings:dataRefresh.every1h'],
  [3, 'settings:dataRefresh.every3h'],
  [6, 'settings:dataRefresh.every6h'],
  [12, 'settings:dataRefresh.every12h'],
  [24, 'settings:dataRefresh.every24h'],
  [48, 'settings:dataRefresh.every2d'],
  [168, 'settings:dataRefresh.everyWeek'],
];

type Editing = { source: Source | null } | { bulk: true } | null;

export function SourcesEditor({ overlay, pendingSubTab, editSourceId, modal }: SettingsScreenProps) {
  const { t } = useTranslation();
  const { incrementVersion } = useContext(SourcesVersionContext);
  const [subTab, setSubTab] = useState<SubTab>('source');
  const [editing, setEditing] = useState<Editing>(null);
  const sources = overlay.sources as Source[];

  useEffect(() => {
    // "add" (the welcome screen's way in): the playlist sources with the add form open.
    if (pendingSubTab === 'add') {
      setSubTab('source');
      setEditing({ source: null });
    } else if (SUB_TABS.includes(pendingSubTab as SubTab)) setSubTab(pendingSubTab as SubTab);
  }, [pendingSubTab]);

  useEffect(() => {
    if (editSourceId === null) return;
    const found = sources.find((source) => source.id === editSourceId);
    if (found) {
      setSubTab('source');
      setEditing({ source: found });
    }
  }, [editSourceId, sources]);

  const afterChange = async () => {
    await overlay.reloadSources();
    incrementVersion();
  };

  const save = async (source: Source): Promise<string | null> => {
    const refusal = await checkSourceAddress(source);
    if (refusal !== null) return 'key' in refusal ? t(refusal.key) : refusal.text;
    try {
      await window.storage?.saveSource(source);
    } catch {
      return t('settings:sources.errSaveSource');
    }
    setEditing(null);
    await afterChange();
    return null;
  };

  // Every portal's addresses are checked before the first is stored.
  const addAll = async (added: Source[]): Promise<string | null> => {
    for (const source of added) {
      const refusal = await checkSourceAddress(source);
      if (refusal !== null) return `${source.url}: ${'key' in refusal ? t(refusal.key) : refusal.text}`;
    }
    const saved: string[] = [];
    try {
      for (const source of added) {
        await window.storage?.saveSource(source);
        saved.push(source.id);
      }
    } catch {
      // All or none: the portals stored before the failure go again.
      for (const id of saved) await window.storage?.deleteSource(id).catch(() => undefined);
      await afterChange();
      return t('settings:sources.errSaveSource');
    }
    setEditing(null);
    await afterChange();
    addToast(t('settings:sources.bulkStalkerSuccess', { count: added.length }), 'success');
    return null;
  };

  const remove = (source: Source) => {
    const name = source.name ?? source.id;
    modal.showConfirm(
      t('settings:sources.deleteSourceTitle'),
      `${t('settings:sources.deleteConfirmPre')}${t('settings:sources.confirmDeleteName', { name })}${t('settings:sources.deleteConfirmPost')}\n${t('settings:sources.deleteSourceWarning')}`,
      async () => {
        try {
          await purgeSourceReferences(source.id);
          await removeSourceLibraryRows(source.id);
          await window.storage?.deleteSource(source.id);
        } catch (error) {
          addToast(error instanceof Error ? error.message : String(error), 'error');
        }
        await afterChange();
      },
      undefined,
      t('settings:sources.deleteSourceTitle'),
    );
  };

  return (
    <section className="settings-tab-panel sources-editor" data-tab="sources" aria-label={t('settings:tabs.sources')}>
      <div
        className="settings-subtabs"
        role="tablist"
        aria-label={t('settings:tabs.sources')}
        onKeyDown={(event) => {
          // Arrows move between the sub-tabs as in any tab list; Tab reaches each of them too.
          const step = event.key === 'ArrowRight' ? 1 : event.key === 'ArrowLeft' ? -1 : 0;
          if (step === 0) return;
          event.preventDefault();
          const next = SUB_TABS[(SUB_TABS.indexOf(subTab) + step + SUB_TABS.length) % SUB_TABS.length];
          setSubTab(next);
          document.getElementById(`sources-subtab-${next}`)?.focus();
        }}
      >
        {SUB_TABS.map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            id={`sources-subtab-${id}`}
            aria-selected={subTab === id}
            className={`settings-subtab${subTab === id ? ' active' : ''}`}
            onClick={() => setSubTab(id)}
          >
            {t(SUB_TAB_LABEL_KEYS[id])}
          </button>
        ))}
      </div>
      {subTab === 'epg' ? (
        <GlobalEpgLinks sources={sources} modal={modal} />
      ) : subTab === 'refresh' ? (
        <RefreshSettings overlay={overlay} />
      ) : subTab === 'stalker_prefs' ? (
        <StalkerPreferences />
      ) : subTab === 'globalUa' ? (
        <GlobalUserAgent overlay={overlay} />
      ) : editing !== null && 'bulk' in editing ? (
        <BulkPortalsView count={sources.length} onAdd={addAll} onCancel={() => setEditing(null)} />
      ) : editing !== null ? (
        <SourceFormView
          source={editing.source}
          count={sources.length}
          onSave={save}
          onCancel={() => setEditing(null)}
        />
      ) : (
        <SourceList
          sources={sources}
          onAdd={() => setEditing({ source: null })}
          onBulk={() => setEditing({ bulk: true })}
          onEdit={(source) => setEditing({ source })}
          onDelete={remove}
        />
      )}
    </section>
  );
}

function SourceList({
  sources,
  onAdd,
  onBulk,
  onEdit,
  onDelete,
}: {
  sources: Source[];
  onAdd(): void;
  onBulk(): void;
  onEdit(source: Source): void;
  onDelete(source: Source): void;
}) {
  const { t } = useTranslation();
  const meta = useDbQuery(
    async () => (await db.sourcesMeta.toArray()) as unknown as MetaRow[],
    [],
    [] as MetaRow[],
    0,
    'sourcesMeta',
  );
  const metaById = useMemo(() => new Map((meta ?? []).map((row) => [row.source_id, row])), [meta]);
  const addButton = (
    <div className="sources-add-actions">
      <button type="button" className="source-secondary-btn" onClick={onBulk}>
        + {t('settings:sources.bulkStalkerTitle')}
      </button>
      <button type="button" className="sources-add-btn" onClick={onAdd}>
        + {t('settings:sources.addPlaylist')}
      </button>
    </div>
  );
  if (sources.length === 0) {
    return (
      <div className="sources-empty" role="status">
        <div className="sources-empty-icon" aria-hidden="true">
          ☰
        </div>
        <h3>{t('settings:sources.noSources')}</h3>
        <p>{t('settings:sources.noSourcesHint')}</p>
        {addButton}
      </div>
    );
  }
  return (
    <div className="sources-list-wrap">
      <div className="sources-list-header">
        <h3 className="settings-tab-title">{t('settings:sources.sourcesTitle')}</h3>
        {addButton}
      </div>
      <ul className="sources-list" aria-label={t('settings:sources.sourcesTitle')}>
        {sources.map((source) => (
          <SourceRow key={source.id} source={source} meta={metaById.get(source.id)} onEdit={onEdit} onDelete={onDelete} />
        ))}
      </ul>
    </div>
  );
}

const TYPE_LABEL_KEYS: Record<string, string> = {
  m3u: 'settings:sources.m3uPlaylist',
  xtream: 'settings:sources.xtreamCodes',
  stalker: 'settings:sources.stalkerPortal',
};

function SourceRow({
  source,
  meta,
  onEdit,
  onDelete,
}: {
  source: Source;
  meta: MetaRow | undefined;
  onEdit(source: Source): void;
  onDelete(source: Source): void;
}) {
  const { t } = useTranslation();
  const entry = useSourceSyncState((state) => state.entries[source.id]);
  const running = entry?.phase ?? null;
  const failed = (text: string, error: string) => t('settings:sources.syncFailedToast', { name: text, error });
  const counts: ReactNode[] = [];
  if (typeof meta?.channel_count === 'number') counts.push(t('settings:sources.channelsCount', { count: meta.channel_count }));
  if (typeof meta?.category_count === 'number') counts.push(t('settings:sources.categoriesCount', { count: meta.category_count }));
  const movies = meta?.vod_movie_count ?? entry?.vodCounts?.movies;
  const series = meta?.vod_series_count ?? entry?.vodCounts?.series;
  if (typeof movies === 'number') counts.push(t('settings:sources.moviesCount', { count: movies }));
  if (typeof series === 'number') counts.push(t('settings:sources.seriesCount', { count: series }));
  const error = entry?.error ?? (meta?.error ? meta.error : undefined);
  const name = source.name ?? source.id;
  // Xtream accounts and portals carry movies and series; an M3U list has none.
  const hasVod = (source.type === 'xtream' || source.type === 'stalker') && source.live_tv_only !== true;

  return (
    <li className={`source-item${source.enabled === false ? ' disabled' : ''}${running ? ' syncing' : ''}`} data-source-id={source.id} aria-busy={running !== null}>
      <div className="source-info">
        <div className="source-name-row">
          <span className="source-name">{name}</span>
          <span className="source-type-badge">{t(TYPE_LABEL_KEYS[String(source.type)] ?? 'settings:sources.m3uPlaylist')}</span>
        </div>
        <div className="source-counts">{counts.length > 0 ? counts.join(' · ') : '—'}</div>
        {running !== null ? (
          <div className="source-sync-progress" role="status" aria-live="polite">
            <span className="source-sync-spinner" aria-hidden="true" />
            <span className="source-sync-phase">
              {running === 'channels' ? t('settings:sources.syncChannelsBtn') : t('settings:sources.syncVodBtn')}
            </span>
            <span className="source-sync-status">{entry?.status}</span>
          </div>
        ) : (
          error !== undefined && (
            <div className="source-sync-error" role="alert">
              {error}
            </div>
          )
        )}
      </div>
      <div className="source-actions">
        {source.vod_only !== true && (
          <button
            type="button"
            className="source-action-btn"
            title={t('settings:sources.syncThisSource')}
            aria-label={`${t('settings:sources.syncThisSource')}: ${name}`}
            disabled={running !== null}
            onClick={() => void startChannelSync(source, { failed })}
          >
            ⟳ {t('settings:sources.syncChannelsBtn')}
          </button>
        )}
        {hasVod && (
          <button
            type="button"
            className="source-action-btn"
            title={t('settings:sources.syncThisVod')}
            aria-label={`${t('settings:sources.syncThisVod')}: ${name}`}
            disabled={running !== null}
            onClick={() => void startVodSync(source)}
          >
            ⟳ {t('settings:sources.syncVodBtn')}
          </button>
        )}
        <button
          type="button"
          className="source-action-btn"
          title={t('settings:sources.editSource')}
          aria-label={`${t('settings:sources.editSource')}: ${name}`}
          onClick={() => onEdit(source)}
        >
          ✎
        </button>
        <button
          type="button"
          className="source-action-btn danger"
          title={t('settings:sources.deleteSource')}
          aria-label={`${t('settings:sources.deleteSource')}: ${name}`}
          disabled={running !== null}
          onClick={() => onDelete(source)}
        >
          ✕
        </button>
      </div>
    </li>
  );
}

function RefreshSettings({ overlay }: Pick<SettingsScreenProps, 'overlay'>) {
  const { t } = useTranslation();
  const values = overlay.values as unknown as Record<string, unknown>;
  const write = (key: string, value: number) => {
    overlay.change(key, value);
    window.storage?.updateSettings({ [key]: value }).catch(() => addToast(settingNotSavedText(key), 'error'));
  };
  const hoursSelect = (key: 'vodRefreshHours' | 'epgRefreshHours', label: string, fallback: number) => (
    <label className="sources-field">
      <span>{label}</span>
      <select value={String(values[key] ?? fallback)} onChange={(event) => write(key, Number(event.target.value))}>
        {REFRESH_CHOICES.map(([hours, labelKey]) => (
          <option key={hours} value={hours}>
            {t(labelKey)}
          </option>
        ))}
      </select>
    </label>
  );
  const concurrencyId = useId();
  // Unset means every stale source in one batch, as the start-up sync reads it.
  const concurrency = typeof values.epgSyncConcurrency === 'number' ? values.epgSyncConcurrency : 0;
  return (
    <div className="sources-refresh">
      <h3 className="settings-tab-title">{t('settings:dataRefresh.title')}</h3>
      <p className="sources-hint">{t('settings:dataRefresh.titleSub')}</p>
      {hoursSelect('vodRefreshHours', t('settings:dataRefresh.vodLabel'), 24)}
      {hoursSelect('epgRefreshHours', t('settings:dataRefresh.epgLabel'), 6)}
      <div className="sources-field">
        <label htmlFor={concurrencyId}>{t('settings:dataRefresh.simSyncs')}</label>
        <input
          id={concurrencyId}
          type="number"
          min={0}
          max={16}
          value={concurrency}
          onChange={(event) => {
            const next = Math.max(0, Math.min(16, Math.floor(Number(event.target.value) || 0)));
            write('epgSyncConcurrency', next);
          }}
        />
        <small className="sources-hint">
          {t('settings:dataRefresh.simSyncsHintPre')}
          <strong>{t('settings:dataRefresh.simSyncsHintStrong')}</strong>
          {t('settings:dataRefresh.simSyncsHintPost')}
        </small>
      </div>
    </div>
  );
}
