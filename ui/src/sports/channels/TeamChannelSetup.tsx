// The team channel setup: a league's teams with their linked channels, the
// automatic linking with its review, quick links and the channel picker.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { useModalDialog } from '../../common/useModalDialog';
import { fetchLeagueTeams } from '../data/leagueTeams';
import type { SportsTeam } from '../data/types';
import { useLeagueAutoLinkConfigStore, type AutoLinkConfig } from '../links/autoLinkConfig';
import type { TeamSuggestion } from '../links/channelMatching';
import { teamLinksOf, useTeamChannelLinksStore } from '../links/linksStore';
import { splitCityNickname } from '../links/teamNames';
import { useSportsPrefsStore } from '../preferences/sportsPrefsStore';
import { AutoLinkSettingsModal } from './AutoLinkSettingsModal';
import { loadScopeChoices, type ScopeChoices } from './scopeChoices';
import { channelLabel, TeamChannelPicker, type PickedChannel } from './TeamChannelPicker';
import { TeamLinkList } from './TeamLinkList';
import { TeamReviewPanel } from './TeamReviewPanel';
import { filterSuggestions, leagueStats, nameBadge, teamLeagueChoices, teamsShown, type StatusTab } from './teamSetupRules';
import { useScreenToasts } from './useScreenToasts';

export function TeamChannelSetup() {
  const { t } = useTranslation();
  const enabledLeagues = useSportsPrefsStore((s) => s.enabledLeagues);
  const autoSwap = useSportsPrefsStore((s) => s.autoSwapDeadStreams);
  const eventReconnect = useSettingsStore((s) => s.useEventBasedReconnect === true);
  const stallDetection = useSettingsStore((s) => s.stallDetectionEnabled === true);
  const links = useTeamChannelLinksStore((s) => s.links);
  const store = useTeamChannelLinksStore.getState;
  const configStore = useLeagueAutoLinkConfigStore();
  const { toasts, toast } = useScreenToasts();
  const modal = useModalDialog();

  const choices = useMemo(() => teamLeagueChoices(enabledLeagues), [enabledLeagues]);
  const categories = useMemo(() => [...new Set(choices.map((l) => l.category))], [choices]);
  const [category, setCategory] = useState<string | null>(null);
  const [league, setLeague] = useState<string>(choices[0]?.id ?? '');
  const [teams, setTeams] = useState<SportsTeam[]>([]);
  const [loadingTeams, setLoadingTeams] = useState(false);
  const [suggestions, setSuggestions] = useState<TeamSuggestion[]>([]);
  const [accepted, setAccepted] = useState<Set<string>>(new Set());
  const [minConfidence, setMinConfidence] = useState(0.7);
  const [perTeam, setPerTeam] = useState(1);
  const [running, setRunning] = useState(false);
  const [tab, setTab] = useState<StatusTab>('all');
  const [search, setSearch] = useState('');
  const [picking, setPicking] = useState<SportsTeam | null>(null);
  const [sourceNames, setSourceNames] = useState<Map<string, string>>(new Map());
  const [categoryNames, setCategoryNames] = useState<Map<string, string>>(new Map());
  const [choicesOfScope, setChoicesOfScope] = useState<ScopeChoices>({ sources: [], categories: [] });
  const [settingsOpen, setSettingsOpen] = useState(false);

  const shownLeagues = category === null ? choices : choices.filter((l) => l.category === category);
  const leagueName = choices.find((l) => l.id === league)?.name ?? league.toUpperCase();
  const linksOf = (team: string) => teamLinksOf(links, league, team);

  useEffect(() => {
    if (!choices.some((l) => l.id === league) && choices[0] !== undefined) setLeague(choices[0].id);
  }, [choices, league]);

  useEffect(() => {
    void store().ensureLoaded();
    void configStore.ensureLoaded();
    void loadScopeChoices().then((loaded) => {
      setChoicesOfScope(loaded);
      setSourceNames(new Map(loaded.sources.map((source) => [source.id, source.name])));
      setCategoryNames(new Map(loaded.categories.map((category) => [category.id, category.name])));
    });
    // Read once when the screen opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    if (league === '') return;
    let live = true;
    const config = useLeagueAutoLinkConfigStore.getState().getConfig(league);
    setMinConfidence(config.minConfidence);
    setPerTeam(config.maxCandidatesPerTeam);
    setSuggestions([]);
    setAccepted(new Set());
    setLoadingTeams(true);
    fetchLeagueTeams(league)
      .catch(() => [])
      .then((found) => live && setTeams(found))
      .finally(() => live && setLoadingTeams(false));
    return () => {
      live = false;
    };
  }, [league, configStore.loaded]);

  const stats = leagueStats(teams, linksOf);
  const shownSuggestions = filterSuggestions(suggestions, minConfidence, perTeam);
  const suggested = new Set(suggestions.map((s) => s.team.id));

  const toggleAutoSwap = () => {
    const on = !autoSwap;
    if (on && !eventReconnect && !stallDetection) {
      toast(t('sports:autoSwapRequiresDetection'), 'error');
      return;
    }
    void useSportsPrefsStore.getState().setAutoSwapDeadStreams(on);
    toast(on ? t('sports:autoSwapEnabled') : t('sports:autoSwapDisabled'), on ? 'success' : 'info');
  };

  const runAutoLink = async (config?: AutoLinkConfig) => {
    if (running) return;
    setRunning(true);
    setSuggestions([]);
    if (config !== undefined) {
      setMinConfidence(config.minConfidence);
      setPerTeam(config.maxCandidatesPerTeam);
    }
    try {
      const result = await store().autoLinkLeague(league, config);
      setSuggestions(result.suggestions);
      if (result.autoLinked > 0) toast(t('sports:autoLinkedCount', { count: result.autoLinked, total: result.teamCount }), 'success');
      else if (result.suggestions.length > 0) toast(t('sports:foundMatchesForTeams', { count: result.suggestions.length }), 'success');
      else toast(t('sports:noChannelsFound'), 'info');
    } catch {
      toast(t('sports:autoLinkFailed'), 'error');
    } finally {
      setRunning(false);
    }
  };

  const link = async (team: SportsTeam, picked: PickedChannel) => {
    await store().linkTeam({
      league_id: league,
      team_id: team.id,
      stream_id: picked.channel.stream_id,
      channel_name: channelLabel(picked.channel),
      source_id: String(picked.channel.source_id ?? ''),
      auto: 0,
      confidence: picked.score,
    });
  };

  const pick = async (team: SportsTeam, picked: PickedChannel) => {
    await link(team, picked);
    setSuggestions((list) => list.filter((s) => s.team.id !== team.id));
    toast(t('sports:linkedTeamToChannel', { team: team.name, channel: channelLabel(picked.channel) }), 'success');
  };

  const acceptOne = async (suggestion: TeamSuggestion, picked: PickedChannel) => {
    setAccepted((set) => new Set(set).add(`${suggestion.team.id}:${picked.channel.stream_id}`));
    await link(suggestion.team, picked);
    toast(t('sports:linkedTeamToChannel', { team: suggestion.team.name, channel: channelLabel(picked.channel) }), 'success');
  };

  const acceptAll = async () => {
    let count = 0;
    const teamsLinked = new Set<string>();
    const done = new Set(accepted);
    for (const suggestion of shownSuggestions) {
      for (const candidate of suggestion.candidates) {
        const key = `${suggestion.team.id}:${candidate.channel.stream_id}`;
        if (done.has(key)) continue;
        done.add(key);
        await link(suggestion.team, { channel: candidate.channel, score: candidate.score });
        count += 1;
        teamsLinked.add(suggestion.team.id);
      }
    }
    setAccepted(done);
    toast(t('sports:linkedChannelsAcrossTeams', { count, teams: teamsLinked.size }), 'success');
  };

  const unlinkTeam = async (team: SportsTeam) => {
    await store().unlinkTeam(league, team.id);
    toast(t('sports:unlinkedAllFromTeam', { team: team.name }), 'info');
  };
  const removeLink = async (team: SportsTeam, stream: string) => {
    await store().unlinkTeamChannel(league, team.id, stream);
    toast(t('sports:removedChannelFromTeam', { team: team.name }), 'info');
  };
  const setPrimary = async (team: SportsTeam, stream: string) => {
    await store().setPrimaryChannel(league, team.id, stream);
    toast(t('sports:setPrimaryForTeam', { team: team.name }), 'success');
  };
  const reorder = (team: SportsTeam, streams: string[]) => void store().reorderTeamLinks(league, team.id, streams);

  const tabs: [StatusTab, string, number][] = [
    ['all', t('sports:filterAll'), teams.length],
    ['unlinked', t('sports:filterUnlinked'), stats.unlinked],
    ['linked', t('sports:filterLinked'), stats.linked],
    ...(suggestions.length > 0 ? [['suggestions', t('sports:filterSuggestions'), suggested.size] as [StatusTab, string, number]] : []),
  ];
  const shownTeams = teamsShown(teams, tab, search, linksOf, suggested);
  const bestOf = (team: SportsTeam) => suggestions.find((s) => s.team.id === team.id)?.candidates[0] ?? null;

  return (
    <div className="tcs-root">
      <div className="tcs-header">
        {categories.length > 1 && (
          <div className="tcs-pills" role="group">
            <button type="button" className="tcs-pill" aria-pressed={category === null} onClick={() => setCategory(null)}>
              {t('sports:filterAll')}
            </button>
            {categories.map((c) => (
              <button
                key={c}
                type="button"
                className="tcs-pill"
                aria-pressed={category === c}
                onClick={() => {
                  setCategory(c);
                  const first = choices.find((l) => l.category === c);
                  if (first !== undefined) setLeague(first.id);
                }}
              >
                {c.charAt(0).toUpperCase() + c.slice(1)}
              </button>
            ))}
          </div>
        )}
        <div className="tcs-toolbar">
          <select className="tcs-select" aria-label={t('sports:selectLeague')} value={league} onChange={(event) => setLeague(event.target.value)}>
            {shownLeagues.map((l) => (
              <option key={l.id} value={l.id}>
                {l.name}
              </option>
            ))}
          </select>
          <label className="tcs-switch" title={t('sports:autoSwapDeadStreamsDesc')}>
            <input type="checkbox" role="switch" checked={autoSwap} onChange={toggleAutoSwap} />
            {t('sports:autoSwapDeadStreams')}
          </label>
          <button type="button" className="tcs-button tcs-button-primary" disabled={running || loadingTeams || teams.length === 0} onClick={() => void runAutoLink()}>
            {running ? t('sports:autoLinking') : t('sports:autoLinkTeams')}
          </button>
          <button type="button" className="tcs-button" onClick={() => setSettingsOpen(true)}>
            ⚙ {t('sports:autoLinkSettings')}
            {configStore.hasCustomConfig(league) && <span className="tcs-dot" aria-hidden="true" />}
          </button>
          {stats.linked > 0 && (
            <button
              type="button"
              className="tcs-button tcs-button-danger"
              onClick={() =>
                modal.showConfirm(t('sports:unlinkAll'), t('sports:confirmUnlinkAll'), async () => {
                  await store().unlinkLeague(league);
                  toast(t('sports:unlinkedAllTeamsForLeague'), 'info');
                }, undefined, t('sports:unlinkAll'))
              }
            >
              {t('sports:unlinkAll')}
            </button>
          )}
        </div>
        {autoSwap && !eventReconnect && !stallDetection && (
          <p className="tcs-warning" role="alert">
            {t('sports:autoSwapNeedsDetectionBanner', {
              defaultValue:
                'Autoswap dead streams is ON, but no detection method is active — it will not switch streams. Enable “Event-based reconnect” or “Stall detection” in Settings → Playback → Auto-Reconnect.',
            })}
          </p>
        )}
      </div>

      <section className="tcs-stats" aria-label={leagueName}>
        <div className="tcs-stats-title">
          <strong>{leagueName}</strong>
          <span>{t('sports:teamsLinkedProgress', { linked: stats.linked, total: stats.total })}</span>
          <span className="tcs-percent">{stats.percent}%</span>
        </div>
        <div className="tcs-chips">
          <span className="tcs-chip tcs-chip-linked">{t('sports:filterLinked')} {stats.linked}</span>
          {stats.backups > 0 && <span className="tcs-chip">{t('sports:backupsCount', { count: stats.backups })}</span>}
          <span className="tcs-chip">{t('sports:filterUnlinked')} {stats.unlinked}</span>
        </div>
        <div className="tcs-progress" role="progressbar" aria-valuenow={stats.percent} aria-valuemin={0} aria-valuemax={100}>
          <div style={{ width: `${stats.percent}%` }} />
        </div>
      </section>

      {suggestions.length > 0 && (
        <TeamReviewPanel
          suggestions={shownSuggestions}
          minConfidence={minConfidence}
          perTeam={perTeam}
          accepted={accepted}
          sourceNames={sourceNames}
          categoryNames={categoryNames}
          onMinConfidence={setMinConfidence}
          onPerTeam={setPerTeam}
          onAccept={(s, picked) => void acceptOne(s, picked)}
          onAcceptAll={() => void acceptAll()}
          onDismiss={() => setSuggestions([])}
        />
      )}

      <div className="tcs-list-tools">
        <div className="tcs-tabs" role="tablist">
          {tabs.map(([id, label, count]) => (
            <button key={id} type="button" role="tab" aria-selected={tab === id} onClick={() => setTab(id)}>
              {label} <span className="tcs-count">{count}</span>
            </button>
          ))}
        </div>
        <input className="tcs-search" type="search" value={search} placeholder={t('sports:searchTeams')} aria-label={t('sports:searchTeams')} onChange={(e) => setSearch(e.target.value)} />
      </div>

      {loadingTeams ? (
        <p className="tcs-muted">{t('sports:loadingTeamsFor', { league: leagueName })}</p>
      ) : teams.length === 0 ? (
        <p className="tcs-muted">{t('sports:noTeamsFound')}</p>
      ) : shownTeams.length === 0 ? (
        <p className="tcs-muted">{t('sports:noTeamsMatchFilter')}</p>
      ) : (
        <ul className="tcs-teams">
          {shownTeams.map((team) => {
            const teamLinks = linksOf(team.id);
            const { city, nickname } = splitCityNickname(team.name);
            const badge = nameBadge(team.name);
            const best = bestOf(team);
            return (
              <li key={team.id} className="tcs-team" data-team={team.id}>
                <div className="tcs-team-head">
                  {team.logo !== undefined && team.logo !== '' ? (
                    <img className="tcs-logo" src={team.logo} alt="" />
                  ) : (
                    <span className="tcs-logo tcs-initials" style={{ background: `hsl(${badge.hue} 45% 35%)` }}>{badge.initials}</span>
                  )}
                  <div className="tcs-team-name">
                    <div className="tcs-city">{city}</div>
                    <div className="tcs-nickname">{nickname}</div>
                  </div>
                  {teamLinks.length > 0 ? (
                    <>
                      <button type="button" className="tcs-button" onClick={() => setPicking(team)}>
                        + {t('sports:addBackupChannel')}
                      </button>
                      <button type="button" className="tcs-icon-button" title={t('sports:unlinkAll')} aria-label={t('sports:unlinkAll')} onClick={() => void unlinkTeam(team)}>
                        ⊘
                      </button>
                    </>
                  ) : (
                    <>
                      <button type="button" className="tcs-button tcs-button-primary" onClick={() => setPicking(team)}>
                        {t('sports:linkChannel')}
                      </button>
                      {best !== null ? (
                        <button
                          type="button"
                          className="tcs-button tcs-quick"
                          title={t('sports:quickLinkTo', { channel: channelLabel(best.channel) })}
                          onClick={() => void pick(team, { channel: best.channel, score: best.score })}
                        >
                          ⚡ {t('sports:quickLink')}: {channelLabel(best.channel)} {Math.round(best.score * 100)}%
                        </button>
                      ) : (
                        <span className="tcs-tag">{t('sports:unlinkedStatus')}</span>
                      )}
                    </>
                  )}
                </div>
                {teamLinks.length > 0 && (
                  <TeamLinkList
                    links={teamLinks}
                    sourceNames={sourceNames}
                    onReorder={(streams) => reorder(team, streams)}
                    onSetPrimary={(stream) => void setPrimary(team, stream)}
                    onRemove={(stream) => void removeLink(team, stream)}
                  />
                )}
              </li>
            );
          })}
        </ul>
      )}

      {picking !== null && (
        <TeamChannelPicker
          team={picking}
          leagueId={league}
          config={configStore.getConfig(league)}
          links={linksOf(picking.id)}
          sourceNames={sourceNames}
          categoryNames={categoryNames}
          onPick={(picked) => void pick(picking, picked)}
          onSetPrimary={(stream) => void setPrimary(picking, stream)}
          onRemove={(stream) => void removeLink(picking, stream)}
          onReorder={(streams) => reorder(picking, streams)}
          onUnlinkAll={() => {
            void unlinkTeam(picking);
            setPicking(null);
          }}
          onClose={() => setPicking(null)}
        />
      )}
      {settingsOpen && (
        <AutoLinkSettingsModal
          league={league}
          leagueName={leagueName}
          choices={choicesOfScope}
          onClose={() => setSettingsOpen(false)}
          onSaveAndRun={(config) => void runAutoLink(config)}
        />
      )}
      <modal.ModalComponent />
      <div className="tcs-toasts" aria-live="polite">
        {toasts.map((item) => (
          <div key={item.id} className={`tcs-toast tcs-toast-${item.type}`} role={item.type === 'error' ? 'alert' : 'status'}>
            {item.message}
          </div>
        ))}
      </div>
    </div>
  );
}
