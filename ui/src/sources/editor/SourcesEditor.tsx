// The `sources` tab of the settings overlay: the playlist sources with their
// counts and per-source syncs, the add/edit form, and the data refresh
// intervals. Syncs run outside the screen, so the list stays usable while
// they do. A save checks the addresses (and an Xtream account's login)
// before it stores anything, and a stored new or changed source starts its
// sync at once, its progress and result on its row.
import { useContext, useEffect, useId, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { db } from '../../data/database';
import { removeSourceLibraryRows } from '../../data/operations';
import { useDbQuery } from '../../data/useDbQuery';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { emitAppEvent } from '../../common/pageEvents';
import { addToast } from '../../common/toastStore';
import { SourcesVersionContext } from '../../common/SourcesVersionContext';
import type { Source } from '../../common/settings/source';
import { CategoryManager } from '../../live';
import { fetchProviderCategoryOrder } from '../providerCategoryOrder';
import { checkSourceAddress } from './sourceAddress';
import { GlobalEpgLinks } from './GlobalEpgLinks';
import { GlobalUserAgent } from './GlobalUserAgent';
import { SourceFormView, type FormRefusal } from './SourceFormView';
import { BulkPortalsView } from './BulkPortalsView';
import { StalkerPreferences } from './StalkerPreferences';
import { hasVod, retrySourceSync, startChannelSync, startSourceSync, startVodSync, useSourceSyncState, type SyncTexts } from './sourceSyncState';
import { purgeSourceReferences } from './purgeSourceReferences';
import { useSourceFormDraft } from './sourceFormDraft';
import { channelProgressText, countsText, guideFailureText } from './sourceRowText';
import { checkXtreamAccount } from './xtreamAccountCheck';
import './sourcesEditor.css';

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

/** The form a kept draft belongs to: its source while that still exists, a new one for a new source. */
function editingOfDraft(sources: readonly Source[]): Editing {
  const draft = useSourceFormDraft.getState().draft;
  if (draft === null) return null;
  if (draft.sourceId === null) return { source: null };
  const source = sources.find((candidate) => candidate.id === draft.sourceId);
  return source === undefined ? null : { source };
}

const sameSource = (a: Source, b: Source) => JSON.stringify(a) === JSON.stringify(b);

export function SourcesEditor({ overlay, pendingSubTab, editSourceId, modal }: SettingsScreenProps) {
  const { t } = useTranslation();
  const { incrementVersion } = useContext(SourcesVersionContext);
  const [subTab, setSubTab] = useState<SubTab>('source');
  const sources = overlay.sources as Source[];
  const [editing, setEditing] = useState<Editing>(() => editingOfDraft(sources));
  const clearDraft = useSourceFormDraft((state) => state.clear);
  const syncTexts: SyncTexts = { failed: (name, error) => t('settings:sources.syncFailedToast', { name, error }) };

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

  const save = async (source: Source): Promise<FormRefusal | null> => {
    const refusal = await checkSourceAddress(source);
    if (refusal !== null) {
      if (!('key' in refusal)) return { text: refusal.text };
      return { text: t(refusal.key), security: refusal.key === 'settings:sources.errLanSources' };
    }
    if (source.type === 'xtream') {
      const account = await checkXtreamAccount(source);
      if (account !== null) return { text: t(account.key, account.values) };
    }
    const previous = sources.find((stored) => stored.id === source.id);
    try {
      await window.storage?.saveSource(source);
    } catch {
      return { text: t('settings:sources.errSaveSource') };
    }
    clearDraft();
    setEditing(null);
    await afterChange();
    // A save that changed nothing has nothing new to fetch.
    if (previous === undefined || !sameSource(previous, source)) void startSourceSync(source, syncTexts);
    return null;
  };

  const cancel = () => {
    clearDraft();
    setEditing(null);
  };

  // The form stays open in the draft store, so coming back to this tab finds it as it was.
  const openSecurity = () => emitAppEvent('open-settings', { tab: 'security', subTab: 'allow-lan-sources' });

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
          onCancel={cancel}
          onOpenSecurity={openSecurity}
        />
      ) : (
        <SourceList
          sources={sources}
          onAdd={() => setEditing({ source: null })}
          onBulk={() => setEditing({ bulk: true })}
          onEdit={(source) => setEditing({ source })}
          onDelete={remove}
          texts={syncTexts}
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
  texts,
}: {
  sources: Source[];
  onAdd(): void;
  onBulk(): void;
  onEdit(source: Source): void;
  onDelete(source: Source): void;
  texts: SyncTexts;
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
  const [managing, setManaging] = useState<Source | null>(null);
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
          <SourceRow key={source.id} source={source} meta={metaById.get(source.id)} onEdit={onEdit} onDelete={onDelete} onManage={setManaging} texts={texts} />
        ))}
      </ul>
      {managing !== null && (
        <CategoryManager sourceId={managing.id} sourceName={managing.name ?? managing.id} fetchServerOrder={fetchProviderCategoryOrder}
          onClose={() => setManaging(null)} />
      )}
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
  onManage,
  texts,
}: {
  source: Source;
  meta: MetaRow | undefined;
  onEdit(source: Source): void;
  onDelete(source: Source): void;
  onManage(source: Source): void;
  texts: SyncTexts;
}) {
  const { t } = useTranslation();
  const entry = useSourceSyncState((state) => state.entries[source.id]);
  const running = entry?.phase ?? null;
  const counts = countsText(t, {
    channels: meta?.channel_count,
    categories: meta?.category_count,
    movies: meta?.vod_movie_count ?? entry?.vodCounts?.movies,
    series: meta?.vod_series_count ?? entry?.vodCounts?.series,
  });
  const error = entry?.error ?? (meta?.error ? meta.error : undefined);
  const name = source.name ?? source.id;
  const withVod = hasVod(source);
  const progress = running === 'channels' && entry?.progress !== undefined ? channelProgressText(t, entry.progress) : null;
  const retryButton = (onClick: () => void) => (
    <button type="button" className="source-secondary-btn source-retry-btn" aria-label={`${t('settings:sources.retrySync')}: ${name}`} onClick={onClick}>
      {t('settings:sources.retrySync')}
    </button>
  );

  return (
    <li className={`source-item${source.enabled === false ? ' disabled' : ''}${running ? ' syncing' : ''}`} data-source-id={source.id} aria-busy={running !== null}>
      <div className="source-info">
        <div className="source-name-row">
          <span className="source-name">{name}</span>
          <span className="source-type-badge">{t(TYPE_LABEL_KEYS[String(source.type)] ?? 'settings:sources.m3uPlaylist')}</span>
        </div>
        <div className="source-counts">{counts ?? '—'}</div>
        {running !== null ? (
          <div className="source-sync-progress" role="status" aria-live="polite">
            <span className="source-sync-spinner" aria-hidden="true" />
            {progress !== null ? (
              <span className="source-sync-count">{progress}</span>
            ) : (
              <span className="source-sync-phase">
                {running === 'channels' ? t('settings:sources.syncChannelsBtn') : t('settings:sources.syncVodBtn')}
              </span>
            )}
            <span className="source-sync-status">{entry?.status}</span>
          </div>
        ) : (
          <>
            {error !== undefined && (
              <div className="source-sync-error" role="alert">
                <span>{error}</span>
                {retryButton(() => void retrySourceSync(source, texts))}
              </div>
            )}
            {entry?.guideError !== undefined && (
              <div className="source-sync-error source-guide-error" role="alert">
                <span>{guideFailureText(t, entry.guideError)}</span>
                {retryButton(() => void startChannelSync(source, texts))}
              </div>
            )}
          </>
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
            onClick={() => void startChannelSync(source, texts)}
          >
            ⟳ {t('settings:sources.syncChannelsBtn')}
          </button>
        )}
        {withVod && (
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
        {source.vod_only !== true && (
          <button
            type="button"
            className="source-action-btn"
            title={t('settings:sources.manageCategories')}
            aria-label={`${t('settings:sources.manageCategories')}: ${name}`}
            disabled={running !== null}
            onClick={() => onManage(source)}
          >
            ☰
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
    window.storage?.updateSettings({ [key]: value }).catch(() => addToast(overlay.notSavedText(key), 'error'));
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
