// The EPG Sources sub-tab: the global EPG links in priority order, each with
// what its last run filled, its own sync and its editor; "Sync All" runs them
// one after another, and a saved link is fetched at once. Runs are kept outside the screen, so a run survives
// leaving the sub-tab and the list stays usable while it goes on.
import { useEffect, useId, useMemo, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { create } from 'zustand';
import type { SettingsScreenProps } from '../../common/settings/settingsScreen';
import { MatchedChannelsViewer } from '../../epg';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { redactSecrets } from '../../common/redact';
import { addToast } from '../../common/toastStore';
import { errorMessage } from '../../common/redact';
import type { Source } from '../../common/settings/source';
import {
  checkGlobalEpgLinkDraft,
  lastRunCounts,
  moveGlobalEpgLink,
  orderGlobalEpgLinks,
  readGlobalEpgLinks,
  saveGlobalEpgLinkDraft,
  type DraftField,
  type GlobalEpgLink,
  type GlobalEpgLinkDraft,
} from './globalEpgLinks';
import { releaseLinkPins, syncGlobalEpgLink } from './globalEpgLinkSync';
import { checksAfterEdit, checksAfterLeave, checksOnSave, noChecks, type FieldChecks } from './fieldChecks';
import { formatCount } from './sourceRowText';
import './sourcesEditor.css';

/** Runs one link for all its sources; answers the programmes stored, rejects with the failure. */
export type SyncLink = (link: GlobalEpgLink, status: (text: string) => void) => Promise<number>;

interface LinkRun {
  running: boolean;
  status: string;
  error?: string;
}

interface LinkRuns {
  runs: Record<string, LinkRun>;
  patch(linkId: string, change: Partial<LinkRun>): void;
}

export const useLinkRuns = create<LinkRuns>((set) => ({
  runs: {},
  patch: (linkId, change) =>
    set((state) => ({ runs: { ...state.runs, [linkId]: { ...(state.runs[linkId] ?? { running: false, status: '' }), ...change } } })),
}));

const isRunning = (linkId: string) => useLinkRuns.getState().runs[linkId]?.running === true;

async function runOne(link: GlobalEpgLink, syncLink: SyncLink, failedText: (name: string, error: string) => string) {
  if (isRunning(link.id)) return;
  const { patch } = useLinkRuns.getState();
  patch(link.id, { running: true, status: '', error: undefined });
  try {
    await syncLink(link, (status) => patch(link.id, { status }));
    patch(link.id, { running: false, status: '' });
  } catch (error) {
    const text = errorMessage(error);
    patch(link.id, { running: false, status: '', error: text });
    addToast(failedText(link.name, text), 'error');
  }
}

const newLinkId = () => `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;

type Editing = { link: GlobalEpgLink | null } | null;

export interface GlobalEpgLinksProps {
  sources: Source[];
  modal: SettingsScreenProps['modal'];
  /** The run of one link; the global link sync unless a test hands another. */
  syncLink?: SyncLink;
}

export function GlobalEpgLinks({ sources, modal, syncLink = syncGlobalEpgLink }: GlobalEpgLinksProps) {
  const { t } = useTranslation();
  const stored = useSettingsStore((state) => state.globalEpgLinks);
  const links = useMemo(() => orderGlobalEpgLinks(readGlobalEpgLinks(stored)), [stored]);
  const runs = useLinkRuns((state) => state.runs);
  const [editing, setEditing] = useState<Editing>(null);
  const [viewing, setViewing] = useState<GlobalEpgLink | null>(null);
  // Where the keyboard focus goes back to once the form closes: the edited row's edit action, else the add action.
  const returnFocus = useRef<string | null>(null);
  const listRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (editing !== null || returnFocus.current === null) return;
    const target = returnFocus.current;
    returnFocus.current = null;
    const root = listRef.current;
    const row = [...(root?.querySelectorAll<HTMLElement>('[data-link-id]') ?? [])].find((item) => item.dataset.linkId === target);
    (row?.querySelector<HTMLElement>('.epg-link-edit') ?? root?.querySelector<HTMLElement>('.sources-add-btn'))?.focus();
  }, [editing]);
  const closeForm = () => {
    returnFocus.current = editing?.link?.id ?? '';
    setEditing(null);
  };
  const anyRunning = links.some((link) => runs[link.id]?.running === true);
  const failedText = (name: string, error: string) => t('settings:sources.epgSyncFailedToast', { name, error });
  const write = (next: GlobalEpgLink[]) => useSettingsStore.getState().setGlobalEpgLinks(next as unknown as typeof stored);

  const syncAll = async () => {
    // One after another, in priority order, as the links fill gaps in turn.
    for (const link of links) await runOne(link, syncLink, failedText);
  };

  const remove = (link: GlobalEpgLink) =>
    modal.showConfirm(
      t('settings:sources.deleteEpgTitle'),
      `${t('settings:sources.deleteConfirmPre')}${t('settings:sources.confirmDeleteName', { name: link.name })}${t('settings:sources.deleteConfirmPost')}\n${t('settings:sources.deleteEpgWarning')}`,
      async () => {
        write(readGlobalEpgLinks(useSettingsStore.getState().globalEpgLinks).filter((other) => other.id !== link.id));
        try {
          const released = await releaseLinkPins(link.id);
          if (released > 0) addToast(t('settings:sources.epgPinsReleasedToast', { count: released }), 'success');
        } catch (error) {
          addToast(errorMessage(error), 'error');
        }
      },
      undefined,
      t('settings:sources.deleteEpgTitle'),
    );

  if (editing !== null) {
    return (
      <GlobalEpgLinkForm
        link={editing.link}
        sources={sources}
        onCancel={closeForm}
        onSave={(draft) => {
          const known = new Set(sources.map((source) => source.id));
          const current = readGlobalEpgLinks(useSettingsStore.getState().globalEpgLinks);
          const id = editing.link?.id ?? newLinkId();
          write(saveGlobalEpgLinkDraft(current, draft, editing.link?.id ?? null, known, () => id));
          closeForm();
          // The user sees on its row what the link brings (or why it brought nothing) without a second step.
          const saved = readGlobalEpgLinks(useSettingsStore.getState().globalEpgLinks).find((link) => link.id === id);
          if (saved !== undefined) void runOne(saved, syncLink, failedText);
        }}
      />
    );
  }

  const addButton = (
    <button type="button" className="sources-add-btn" onClick={() => setEditing({ link: null })}>
      + {t('settings:sources.addEpg')}
    </button>
  );
  const header = (
    <div className="sources-list-header">
      <div>
        <h3 className="settings-tab-title">{t('settings:sources.globalEpgLinks')}</h3>
        <p className="sources-hint">{t('settings:sources.epgTooltip')}</p>
      </div>
      {links.length > 0 && (
        <div className="source-actions">
          <button type="button" className="source-secondary-btn" disabled={anyRunning} onClick={() => void syncAll()}>
            ⟳ {t('settings:sources.syncAll')}
          </button>
          {addButton}
        </div>
      )}
    </div>
  );

  if (links.length === 0) {
    return (
      <div className="sources-list-wrap epg-links" ref={listRef}>
        {header}
        <div className="sources-empty" role="status">
          <div className="sources-empty-icon" aria-hidden="true">
            ▦
          </div>
          <h3>{t('settings:sources.noEpgLinks')}</h3>
          <p>{t('settings:sources.noEpgLinksHint')}</p>
          {addButton}
        </div>
      </div>
    );
  }

  const names = new Map(sources.map((source) => [source.id, source.name ?? source.id]));
  return (
    <div className="sources-list-wrap epg-links" ref={listRef}>
      {header}
      <ol className="sources-list" aria-label={t('settings:sources.globalEpgLinks')}>
        {links.map((link, at) => (
          <LinkRow
            key={link.id}
            link={link}
            run={runs[link.id]}
            sourceNames={(link.sourceIds ?? []).map((id) => names.get(id)).filter((name): name is string => name !== undefined)}
            first={at === 0}
            last={at === links.length - 1}
            onMove={(step) => write(moveGlobalEpgLink(readGlobalEpgLinks(useSettingsStore.getState().globalEpgLinks), link.id, step))}
            onSync={() => void runOne(link, syncLink, failedText)}
            onView={() => setViewing(link)}
            onEdit={() => setEditing({ link })}
            onDelete={() => remove(link)}
          />
        ))}
      </ol>
      {viewing !== null && <MatchedChannelsViewer link={viewing} sources={sources} onClose={() => setViewing(null)} />}
    </div>
  );
}

function LinkRow({
  link,
  run,
  sourceNames,
  first,
  last,
  onMove,
  onSync,
  onView,
  onEdit,
  onDelete,
}: {
  link: GlobalEpgLink;
  run: LinkRun | undefined;
  sourceNames: string[];
  first: boolean;
  last: boolean;
  onMove(step: -1 | 1): void;
  onSync(): void;
  onView(): void;
  onEdit(): void;
  onDelete(): void;
}) {
  const { t } = useTranslation();
  const running = run?.running === true;
  const counts = lastRunCounts(link);
  const action = (label: string, text: string, onClick: () => void, disabled = false, extraClass = '') => (
    <button
      type="button"
      className={`source-action-btn${extraClass}`}
      title={label}
      aria-label={`${label}: ${link.name}`}
      disabled={disabled}
      onClick={onClick}
    >
      {text}
    </button>
  );
  return (
    <li className={`source-item${running ? ' syncing' : ''}`} data-link-id={link.id} aria-busy={running}>
      <div className="source-info">
        <div className="source-name-row">
          <span className="source-name">{link.name}</span>
        </div>
        <div className="epg-link-url" title={redactSecrets(link.url)}>
          {redactSecrets(link.url)}
        </div>
        <div className="source-counts">
          {counts !== null
            ? t('settings:sources.channelsPrograms', { channels: formatCount(counts.channels), programs: formatCount(counts.programs) })
            : '—'}
        </div>
        {sourceNames.length > 0 && (
          <ul className="epg-link-sources" aria-label={t('settings:sources.linkedSources')}>
            {sourceNames.map((name, at) => (
              <li key={`${at}-${name}`} className="source-type-badge">
                {name}
              </li>
            ))}
          </ul>
        )}
        {running ? (
          <div className="source-sync-progress" role="status" aria-live="polite">
            <span className="source-sync-spinner" aria-hidden="true" />
            <span className="source-sync-status">{run?.status || t('common:updatingGlobalEpg')}</span>
          </div>
        ) : (
          run?.error !== undefined && (
            <div className="source-sync-error" role="alert">
              <span>{run.error}</span>
              <button type="button" className="source-secondary-btn" aria-label={`${t('settings:sources.retrySync')}: ${link.name}`} onClick={onSync}>
                {t('settings:sources.retrySync')}
              </button>
            </div>
          )
        )}
      </div>
      <div className="source-actions">
        {action(t('settings:sources.higherPriority'), '↑', () => onMove(-1), first)}
        {action(t('settings:sources.lowerPriority'), '↓', () => onMove(1), last)}
        {action(t('settings:sources.syncThisEpg'), '⟳', onSync, running)}
        {action(t('settings:sources.viewMatches'), '☰', onView, running || counts === null)}
        {action(t('settings:sources.editGlobalEpg'), '✎', onEdit, false, ' epg-link-edit')}
        {action(t('settings:sources.deleteEpgTitle'), '✕', onDelete, running, ' danger')}
      </div>
    </li>
  );
}

function GlobalEpgLinkForm({
  link,
  sources,
  onSave,
  onCancel,
}: {
  link: GlobalEpgLink | null;
  sources: Source[];
  onSave(draft: GlobalEpgLinkDraft): void;
  onCancel(): void;
}) {
  const { t } = useTranslation();
  const ids = useId();
  const known = useMemo(() => new Set(sources.map((source) => source.id)), [sources]);
  const [draft, setDraft] = useState<GlobalEpgLinkDraft>(() => ({
    name: link?.name ?? '',
    url: link?.url ?? '',
    sourceIds: [...(link?.sourceIds ?? [])],
    saveEntireEpg: link?.saveEntireEpg === true,
  }));
  // A field is checked when left after typing in it and on a save (fieldChecks.ts); picking sources is no
  // typing, so that choice is checked at once.
  const [checks, setChecks] = useState<FieldChecks<DraftField>>(noChecks);
  const allErrors = checkGlobalEpgLinkDraft(draft, known);
  const error = (field: DraftField) => (checks.shown.has(field) ? allErrors[field] : undefined);
  const touch = (field: DraftField) => setChecks((current) => checksAfterLeave(current, field));
  const change = (patch: Partial<GlobalEpgLinkDraft>, field: DraftField) => {
    const next = { ...draft, ...patch };
    setDraft(next);
    const wrong = checkGlobalEpgLinkDraft(next, known)[field] !== undefined;
    setChecks((current) => {
      const edited = checksAfterEdit(current, field, wrong);
      return field === 'sourceIds' ? checksAfterLeave(edited, field) : edited;
    });
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    setChecks((current) => checksOnSave(current, Object.keys(allErrors) as DraftField[]));
    if (Object.keys(allErrors).length === 0) onSave(draft);
  };

  const text = (field: 'name' | 'url', label: string, type: string, placeholder?: string, hint?: string) => {
    const problem = error(field);
    return (
      <div className={`sources-field${problem ? ' invalid' : ''}`}>
        <label htmlFor={`${ids}-${field}`}>{label}</label>
        <input
          id={`${ids}-${field}`}
          type={type}
          autoFocus={field === 'name'}
          value={draft[field]}
          placeholder={placeholder}
          aria-invalid={problem !== undefined}
          aria-describedby={problem ? `${ids}-${field}-error` : undefined}
          onChange={(event) => change({ [field]: event.target.value }, field)}
          onBlur={() => touch(field)}
        />
        {problem ? (
          <span className="sources-field-error" id={`${ids}-${field}-error`} role="alert">
            {t(problem)}
          </span>
        ) : (
          hint && <small className="sources-hint">{hint}</small>
        )}
      </div>
    );
  };

  const sourcesError = error('sourceIds');
  const selected = new Set(draft.sourceIds);
  return (
    <form className="source-form epg-link-form" onSubmit={submit} noValidate aria-labelledby={`${ids}-title`}>
      <h3 className="settings-tab-title" id={`${ids}-title`}>
        {link === null ? t('settings:sources.addGlobalEpg') : t('settings:sources.editGlobalEpg')}
      </h3>
      {text('name', t('settings:sources.name'), 'text', t('settings:sources.mySharedEpg'))}
      {text('url', t('settings:sources.epgUrl'), 'url', 'https://', t('settings:sources.xmltvHint'))}
      <label className="sources-check">
        <input
          type="checkbox"
          checked={draft.saveEntireEpg}
          onChange={(event) => setDraft({ ...draft, saveEntireEpg: event.target.checked })}
        />
        <span>{t('settings:sources.cacheEntireEpg')}</span>
      </label>
      <fieldset className={`sources-field source-entry-list${sourcesError ? ' invalid' : ''}`} aria-describedby={`${ids}-sources-hint`}>
        <legend>{t('settings:sources.linkedSources')}</legend>
        {sources.length === 0 ? (
          <p className="sources-hint">{t('settings:sources.noSourcesAvailable')}</p>
        ) : (
          <>
            <div className="epg-link-select">
              <button type="button" className="source-secondary-btn" onClick={() => change({ sourceIds: sources.map((source) => source.id) }, 'sourceIds')}>
                {t('settings:sources.selectAll')}
              </button>
              <button type="button" className="source-secondary-btn" onClick={() => change({ sourceIds: [] }, 'sourceIds')}>
                {t('settings:sources.selectNone')}
              </button>
            </div>
            <div className="epg-link-source-list">
              {sources.map((source) => (
                <label key={source.id} className="sources-check">
                  <input
                    type="checkbox"
                    checked={selected.has(source.id)}
                    onChange={(event) =>
                      change(
                        {
                          sourceIds: event.target.checked
                            ? [...draft.sourceIds, source.id]
                            : draft.sourceIds.filter((id) => id !== source.id),
                        },
                        'sourceIds',
                      )
                    }
                  />
                  <span>{source.name ?? source.id}</span>
                </label>
              ))}
            </div>
          </>
        )}
        {sourcesError ? (
          <span className="sources-field-error" role="alert">
            {t(sourcesError)}
          </span>
        ) : (
          <small className="sources-hint" id={`${ids}-sources-hint`}>
            {t('settings:sources.linkedSourcesHint')}
          </small>
        )}
      </fieldset>
      <div className="source-form-actions">
        <button type="button" className="source-secondary-btn" onClick={onCancel}>
          {t('common:cancel')}
        </button>
        <button type="submit" className="sources-add-btn">
          {t('common:save')}
        </button>
      </div>
    </form>
  );
}
