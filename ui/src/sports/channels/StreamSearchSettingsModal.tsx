// Which playlist sources and categories the stream search of each league
// scans: a league chosen from the followed ones, its two scope lists, saved
// per league. Empty lists scan every enabled source and category.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { getLeagueCategories, SPORTS_LEAGUES } from '../data/leagues';
import { useSportsPrefsStore } from '../preferences/sportsPrefsStore';
import { loadScopeChoices, type ScopeChoices } from './scopeChoices';
import { CategoriesPanel, ScopeFooter, SourcesPanel } from './ScopePanels';
import { useSportsSearchConfigStore } from './searchConfigStore';

export interface StreamSearchSettingsModalProps {
  open: boolean;
  onClose(): void;
  initialLeague?: string | null;
}

export function StreamSearchSettingsModal({ open, onClose, initialLeague = null }: StreamSearchSettingsModalProps) {
  const { t } = useTranslation();
  const enabled = useSportsPrefsStore((s) => s.enabledLeagues);
  const store = useSportsSearchConfigStore();
  const leagues = useMemo(() => {
    const followed = SPORTS_LEAGUES.filter((l) => enabled.includes(l.id));
    return [...(followed.length > 0 ? followed : SPORTS_LEAGUES)].sort((a, b) => a.name.localeCompare(b.name));
  }, [enabled]);
  const groups = getLeagueCategories().filter((g) => g.leagues.some((id) => leagues.some((l) => l.id === id)));
  const [group, setGroup] = useState<string | null>(null);
  const [league, setLeague] = useState<string | null>(null);
  const [choices, setChoices] = useState<ScopeChoices>({ sources: [], categories: [] });
  const [sourceIds, setSourceIds] = useState<string[]>([]);
  const [categoryIds, setCategoryIds] = useState<string[]>([]);
  const [tab, setTab] = useState<'sources' | 'categories'>('sources');

  useEffect(() => {
    if (!open) return;
    void store.ensureLoaded();
    void loadScopeChoices().then(setChoices);
    setLeague((previous) =>
      initialLeague !== null && leagues.some((l) => l.id === initialLeague)
        ? initialLeague
        : previous !== null && leagues.some((l) => l.id === previous)
          ? previous
          : (leagues[0]?.id ?? null),
    );
    // Read on each opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  useEffect(() => {
    if (league === null) return;
    const config = useSportsSearchConfigStore.getState().getConfig(league);
    setSourceIds(config.sourceIds);
    setCategoryIds(config.categoryIds);
  }, [league, store.loaded]);

  if (!open) return null;
  const shown = group === null ? leagues : leagues.filter((l) => groups.find((g) => g.id === group)?.leagues.includes(l.id));
  const leagueName = leagues.find((l) => l.id === league)?.name ?? '';
  const custom = league !== null && store.hasCustomConfig(league);

  return (
    <Dialog title={`${t('sports:searchSettings')}${leagueName !== '' ? `: ${leagueName}` : ''}`} onClose={onClose} className="als-dialog sss-dialog" backdrop closeButton>
      <p className="tcs-subtitle">{league !== null ? t('sports:searchSettingsSubtitle', { league: leagueName }) : t('sports:eachLeague')}</p>
      {groups.length > 1 && (
        <div className="tcs-pills" role="group">
          <button type="button" className="tcs-pill" aria-pressed={group === null} onClick={() => setGroup(null)}>
            {t('sports:filterAll')}
          </button>
          {groups.map((g) => (
            <button
              key={g.id}
              type="button"
              className="tcs-pill"
              aria-pressed={group === g.id}
              onClick={() => {
                setGroup(g.id);
                const first = leagues.find((l) => g.leagues.includes(l.id));
                if (first !== undefined) setLeague(first.id);
              }}
            >
              {g.name}
            </button>
          ))}
        </div>
      )}
      <div className="tcs-pills sss-leagues" role="group">
        {shown.map((l) => (
          <button key={l.id} type="button" className="tcs-pill" aria-pressed={league === l.id} onClick={() => setLeague(l.id)}>
            {l.name}
            {store.hasCustomConfig(l.id) && <span className="tcs-dot" title={t('sports:customFiltersActiveTitle')} />}
          </button>
        ))}
      </div>
      <div className="tcs-tabs" role="tablist">
        <button type="button" role="tab" aria-selected={tab === 'sources'} onClick={() => setTab('sources')}>
          {t('sports:sourceScope')} <span className="tcs-count">{sourceIds.length === 0 ? t('sports:allSources') : sourceIds.length}</span>
        </button>
        <button type="button" role="tab" aria-selected={tab === 'categories'} onClick={() => setTab('categories')}>
          {t('sports:categoryScope')} <span className="tcs-count">{categoryIds.length === 0 ? t('sports:allCategories') : categoryIds.length}</span>
        </button>
      </div>
      <div className="als-body">
        {tab === 'sources' ? (
          <>
            <p className="tcs-muted">{t('sports:sourceScopeDescForLeague', { league: leagueName })}</p>
            <SourcesPanel sources={choices.sources} chosen={sourceIds} onChange={setSourceIds} />
          </>
        ) : (
          <>
            <p className="tcs-muted">{t('sports:categoryScopeDescForLeague', { league: leagueName })}</p>
            <CategoriesPanel sources={choices.sources} categories={choices.categories} sourceIds={sourceIds} chosen={categoryIds} onChange={setCategoryIds} />
          </>
        )}
      </div>
      <ScopeFooter
        resetDisabled={!custom}
        onReset={() => {
          if (league === null) return;
          store.resetConfig(league);
          setSourceIds([]);
          setCategoryIds([]);
        }}
        onCancel={onClose}
        saveDisabled={league === null}
        onSave={() => {
          if (league !== null) store.setConfig(league, { sourceIds, categoryIds });
          onClose();
        }}
      />
    </Dialog>
  );
}
