// The EPG editor's Programs tab: the channel's programmes three days either
// side of now with the user's edits, hidden ones and additions, an inline
// edit form per row, the form that adds a programme, and the bar of the
// channel's feed pin and of its playlist's pins.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { VirtualList, type VirtualListHandle } from '../../common/VirtualList';
import { useEpgClockFormat } from '../../common/uiStore';
import { deleteProgramOverride, restoreDeletedProgram, type EditableProgram } from '../programEdits';
import { clearFeedPin, clearFeedPinsForSource, countFeedPins } from '../feedPinClearing';
import {
  addCustomProgram, deleteProgramRow, isoToLocal, programTargets, saveProgramEdit, type EditorChannel, type ProgramDraft,
} from './editorData';
import { EditorEmpty, EditorLoading } from './EditorStates';

const EMPTY_DRAFT: ProgramDraft = { title: '', subtitle: '', description: '', start: '', end: '' };

export interface ProgramsTabProps {
  channel: EditorChannel;
  programs: EditableProgram[] | null;
  onPrograms(rows: EditableProgram[]): void;
  /** Reads the list again (after an edit is undone, the provider's texts come back). */
  onReload(): void;
  feedPin: string;
  feedName: string;
  pinCount: number;
  onPinReleased(count: number): void;
}

function DraftFields({ draft, onChange }: { draft: ProgramDraft; onChange(draft: ProgramDraft): void }) {
  const { t } = useTranslation();
  const field = (key: keyof ProgramDraft, label: string, type = 'text', placeholder?: string) => (
    <label className="epg-editor-field">
      <span>{label}</span>
      <input type={type} value={draft[key]} placeholder={placeholder} onChange={(e) => onChange({ ...draft, [key]: e.target.value })} />
    </label>
  );
  return (
    <div className="epg-editor-draft">
      {field('title', t('epg:titlePlaceholder'), 'text', t('epg:programTitlePlaceholder'))}
      {field('subtitle', t('epg:subtitleOptional'), 'text', t('epg:optionalSubtitle'))}
      <label className="epg-editor-field epg-editor-wide">
        <span>{t('epg:descriptionOptional')}</span>
        <textarea value={draft.description} placeholder={t('epg:optionalDescription')} onChange={(e) => onChange({ ...draft, description: e.target.value })} />
      </label>
      {field('start', t('epg:start'), 'datetime-local')}
      {field('end', t('epg:end'), 'datetime-local')}
    </div>
  );
}

export function ProgramsTab({ channel, programs, onPrograms, onReload, feedPin, feedName, pinCount, onPinReleased }: ProgramsTabProps) {
  const { t, i18n } = useTranslation();
  const hour12 = useEpgClockFormat() !== '24h';
  const list = useRef<VirtualListHandle | null>(null);
  const [editing, setEditing] = useState<{ id: string; draft: ProgramDraft } | null>(null);
  const [adding, setAdding] = useState<ProgramDraft | null>(null);
  const [confirmAll, setConfirmAll] = useState(false);
  const now = Date.now();
  const rows = programs ?? [];
  const { current, target } = programTargets(rows, now);

  // The list opens on the programme on air (else the next one), once per channel.
  const scrolledFor = useRef<string | null>(null);
  useEffect(() => {
    if (programs === null || target < 0 || scrolledFor.current === channel.stream_id) return undefined;
    scrolledFor.current = channel.stream_id;
    const timer = setTimeout(() => list.current?.scrollToIndex({ index: target, align: 'center' }), 60);
    return () => clearTimeout(timer);
  }, [programs, target, channel.stream_id]);

  const time = (iso: string) =>
    new Date(iso).toLocaleString(i18n.language, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit', hour12 });

  const run = (work: () => Promise<EditableProgram[]>) => {
    void work().then(onPrograms, () => undefined);
  };
  const releasePin = () =>
    void clearFeedPin(channel.stream_id)
      .then(() => countFeedPins(channel.source_id))
      .then(onPinReleased, () => undefined);
  const releaseAll = () => {
    if (!confirmAll) {
      setConfirmAll(true);
      return;
    }
    setConfirmAll(false);
    void clearFeedPinsForSource(channel.source_id).then(() => onPinReleased(0), () => undefined);
  };
  const addReady = adding !== null && adding.title.trim() !== '' && adding.start !== '' && adding.end !== '';

  return (
    <div className="epg-editor-programs">
      {(feedPin !== '' || pinCount > 0) && (
        <div className="epg-editor-pinbar">
          {feedPin !== '' && (
            <div className="epg-editor-row">
              <span>{t('epg:pinnedFeedHint', { name: feedName })}</span>
              <button type="button" className="epg-editor-button" onClick={releasePin}>{t('epg:releaseFeedPin')}</button>
            </div>
          )}
          {pinCount > 0 && (
            <div className="epg-editor-row">
              <span>{t('epg:feedPinsInPlaylist')} <strong>{pinCount}</strong></span>
              <button type="button" className="epg-editor-button danger" onClick={releaseAll}>
                {confirmAll ? t('epg:confirmReleaseAllFeedPins') : t('epg:releaseAllFeedPins')}
              </button>
            </div>
          )}
        </div>
      )}
      <div className="epg-editor-toolbar">
        <span className="epg-editor-hint">{t('epg:showingProgramsRange')} <strong>{channel.name}</strong></span>
        {target >= 0 && (
          <button
            type="button"
            className="epg-editor-button"
            title={current >= 0 ? t('epg:jumpToCurrent') : t('epg:jumpToUpcoming')}
            onClick={() => list.current?.scrollToIndex({ index: target, align: 'center', behavior: 'smooth' })}
          >
            {current >= 0 ? t('common:now') : t('epg:start')}
          </button>
        )}
        <button type="button" className="epg-editor-button primary" onClick={() => setAdding(adding === null ? EMPTY_DRAFT : null)}>
          {t('epg:addProgram')}
        </button>
      </div>
      {adding !== null && (
        <div className="epg-editor-program-form">
          <DraftFields draft={adding} onChange={setAdding} />
          <div className="epg-editor-actions">
            <button type="button" className="epg-editor-button" onClick={() => setAdding(null)}>{t('common:cancel')}</button>
            <button
              type="button"
              className="epg-editor-button primary"
              disabled={!addReady}
              onClick={() => {
                const draft = adding;
                setAdding(null);
                run(() => addCustomProgram(rows, channel.stream_id, draft));
              }}
            >
              {t('epg:addProgram')}
            </button>
          </div>
        </div>
      )}
      {programs === null ? (
        <EditorLoading text={t('epg:loadingPrograms')} />
      ) : rows.length === 0 ? (
        <EditorEmpty title={t('epg:noProgramsRange')} hint={t('epg:syncSourceHint')} />
      ) : (
        <div className="epg-editor-program-scroll">
          <VirtualList
            ref={list}
            items={rows}
            estimateItemHeight={88}
            overscan={6}
            getKey={(row) => row.id}
            renderItem={(row, index) => (
              <div className={`epg-editor-program${row.is_deleted ? ' deleted' : ''}${index === current ? ' current' : ''}`} data-program-id={row.id}>
                {editing?.id === row.id ? (
                  <div className="epg-editor-program-form">
                    <DraftFields draft={editing.draft} onChange={(draft) => setEditing({ id: row.id, draft })} />
                    <div className="epg-editor-actions">
                      <button type="button" className="epg-editor-button" onClick={() => setEditing(null)}>{t('common:cancel')}</button>
                      <button
                        type="button"
                        className="epg-editor-button primary"
                        onClick={() => {
                          const draft = editing.draft;
                          setEditing(null);
                          run(async () => {
                            const edited = await saveProgramEdit(row, draft);
                            return rows.map((entry) => (entry.id === row.id ? edited : entry));
                          });
                        }}
                      >
                        {t('epg:saveProgram')}
                      </button>
                    </div>
                  </div>
                ) : (
                  <>
                    <div className="epg-editor-program-text">
                      <div className="epg-editor-program-head">
                        <span className="epg-editor-program-time">{time(row.start)} – {time(row.end)}</span>
                        {index === current && <span className="epg-editor-badge live">{t('epg:nowAiring')} · {t('common:live')}</span>}
                        {row.has_override && !row.is_deleted && !row.is_custom && <span className="epg-editor-badge">{t('epg:modified')}</span>}
                        {row.is_custom && <span className="epg-editor-badge custom">{t('epg:custom')}</span>}
                        {row.is_deleted && <span className="epg-editor-badge deleted">{t('epg:deleted')}</span>}
                      </div>
                      <strong className="epg-editor-program-title">{row.title || t('epg:noTitle')}</strong>
                      {row.subtitle !== '' && <span className="epg-editor-program-subtitle">{row.subtitle}</span>}
                      {row.description !== '' && <p className="epg-editor-program-description">{row.description}</p>}
                    </div>
                    <div className="epg-editor-program-actions">
                      {row.is_deleted ? (
                        <button
                          type="button"
                          className="epg-editor-button"
                          onClick={() => run(async () => {
                            await restoreDeletedProgram(row.id);
                            return rows.map((entry) => (entry.id === row.id ? { ...entry, is_deleted: false } : entry));
                          })}
                        >
                          {t('epg:undo')}
                        </button>
                      ) : (
                        <>
                          {row.has_override && !row.is_custom && (
                            <button type="button" className="epg-editor-button" onClick={() => void deleteProgramOverride(row.id).then(onReload, () => undefined)}>
                              {t('epg:undo')}
                            </button>
                          )}
                          <button
                            type="button"
                            className="epg-editor-button"
                            onClick={() => setEditing({ id: row.id, draft: { title: row.title, subtitle: row.subtitle, description: row.description, start: isoToLocal(row.start), end: isoToLocal(row.end) } })}
                          >
                            {t('common:edit')}
                          </button>
                          <button type="button" className="epg-editor-button danger" onClick={() => run(() => deleteProgramRow(rows, row))}>
                            {t('common:delete')}
                          </button>
                        </>
                      )}
                    </div>
                  </>
                )}
              </div>
            )}
          />
        </div>
      )}
    </div>
  );
}
