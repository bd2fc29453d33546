// The team-to-channel links: per team an ordered list of channels, priority 0
// the primary and the others backups, contiguous from 0. Rows written by
// older versions carry the id "{league}:{team}" and are rewritten under the
// id "{league}:{team}:{stream}" on load.
import { create } from 'zustand';
import { db } from '../../data/database';
import { fetchLeagueTeams } from '../data/leagueTeams';
import { useLeagueAutoLinkConfigStore, type AutoLinkConfig } from './autoLinkConfig';
import { suggestTeamLinks, type TeamSuggestion } from './channelMatching';

export type TeamChannelLink = {
  id: string;
  league_id: string;
  team_id: string;
  stream_id: string;
  channel_name: string;
  source_id: string;
  auto: number;
  confidence: number;
  updated_at: number;
  priority: number;
};

export type LinkRequest = Pick<TeamChannelLink, 'league_id' | 'team_id' | 'stream_id' | 'channel_name' | 'source_id'> &
  Partial<Pick<TeamChannelLink, 'priority' | 'auto' | 'confidence'>>;

export interface AutoLinkResult {
  suggestions: TeamSuggestion[];
  autoLinked: number;
  teamCount: number;
}

export const teamLinkId = (league: string, team: string, stream: string) => `${league}:${team}:${stream}`;
const legacyLinkId = (league: string, team: string) => `${league}:${team}`;
const teamKey = legacyLinkId;
const isLegacy = (link: Pick<TeamChannelLink, 'id' | 'league_id' | 'team_id'>) => link.id === legacyLinkId(link.league_id, link.team_id);

const EMPTY_LINKS: readonly TeamChannelLink[] = Object.freeze([]);

/** The team's links ordered by priority (stable; a missing priority reads as 0). */
export function teamLinksOf(links: readonly TeamChannelLink[], league: string, team: string): TeamChannelLink[] {
  return links
    .filter((link) => link.league_id === league && link.team_id === team)
    .sort((a, b) => (a.priority ?? 0) - (b.priority ?? 0));
}

type TeamIndex = Readonly<Record<string, readonly TeamChannelLink[]>>;

/** The links grouped per team; a team whose links did not change keeps its list object, so it is not redrawn. */
export function buildTeamIndex(links: readonly TeamChannelLink[], previous: TeamIndex = {}): TeamIndex {
  const groups = new Map<string, TeamChannelLink[]>();
  for (const link of links) {
    const key = teamKey(link.league_id, link.team_id);
    const group = groups.get(key);
    if (group === undefined) groups.set(key, [link]);
    else group.push(link);
  }
  const index: Record<string, readonly TeamChannelLink[]> = {};
  for (const [key, group] of groups) {
    group.sort((a, b) => a.priority - b.priority);
    const before = previous[key];
    index[key] = before !== undefined && before.length === group.length && before.every((link, i) => link === group[i]) ? before : group;
  }
  return index;
}

const renumber = (list: readonly TeamChannelLink[], now?: number) =>
  list.map((link, priority) => (link.priority === priority && now === undefined ? link : { ...link, priority, ...(now !== undefined ? { updated_at: now } : {}) }));

const ignoreFailure = (what: string) => (error: unknown) => console.warn(`[sports] ${what}: ${String(error)}`);

interface LinksState {
  links: TeamChannelLink[];
  teamIndex: TeamIndex;
  loaded: boolean;
  loading: boolean;
  ensureLoaded(): Promise<void>;
  reload(): Promise<void>;
  linkTeam(link: LinkRequest): Promise<void>;
  linkTeamAtSlot(link: LinkRequest, slot: number): Promise<void>;
  unlinkTeamChannel(league: string, team: string, stream: string): Promise<void>;
  unlinkTeam(league: string, team: string): Promise<void>;
  unlinkLeague(league: string): Promise<void>;
  setPrimaryChannel(league: string, team: string, stream: string): Promise<void>;
  reorderTeamLinks(league: string, team: string, streams: readonly string[]): Promise<void>;
  bulkLink(rows: readonly TeamChannelLink[]): Promise<void>;
  autoLinkLeague(league: string, config?: AutoLinkConfig): Promise<AutoLinkResult>;
}

/** The stored rows, legacy ids rewritten (the rewrite is written behind, failures ignored). */
async function readLinks(): Promise<TeamChannelLink[]> {
  const rows = (await db.teamChannelLinks.toArray()) as unknown as TeamChannelLink[];
  return rows.map((row) => {
    const link = { ...row, priority: typeof row.priority === 'number' ? row.priority : 0 };
    if (!isLegacy(link) || typeof link.stream_id !== 'string' || link.stream_id === '') return link;
    const rewritten = { ...link, id: teamLinkId(link.league_id, link.team_id, link.stream_id) };
    void db.teamChannelLinks
      .delete(link.id)
      .then(() => db.teamChannelLinks.put(rewritten))
      .catch(ignoreFailure('an old team link was not rewritten'));
    return rewritten;
  });
}

let loading: Promise<void> | null = null;
let autoLinking = false;

export const useTeamChannelLinksStore = create<LinksState>()((set, get) => {
  const setLinks = (links: TeamChannelLink[]) => set({ links, teamIndex: buildTeamIndex(links, get().teamIndex) });
  /** Replaces the team's links (and drops its legacy row) in the state. */
  const replaceTeam = (league: string, team: string, next: readonly TeamChannelLink[]) =>
    setLinks([...get().links.filter((l) => !(l.league_id === league && l.team_id === team)), ...next]);
  const loadedOrNot = async () => {
    await get().ensureLoaded();
    return get().loaded;
  };
  const current = (league: string, team: string) => teamLinksOf(get().links, league, team).filter((l) => !isLegacy(l));
  const dropLegacyRow = (league: string, team: string) =>
    db.teamChannelLinks.delete(legacyLinkId(league, team)).catch(ignoreFailure('an old team link was not removed'));
  /** Writes the team's whole list, then shows it; a failed write changes nothing. */
  const writeTeam = async (league: string, team: string, next: TeamChannelLink[]) => {
    await dropLegacyRow(league, team);
    await db.teamChannelLinks.bulkPut(next);
    replaceTeam(league, team, next);
  };
  const newRow = (link: LinkRequest, priority: number, now: number): TeamChannelLink => ({
    id: teamLinkId(link.league_id, link.team_id, link.stream_id),
    league_id: link.league_id,
    team_id: link.team_id,
    stream_id: link.stream_id,
    channel_name: link.channel_name,
    source_id: link.source_id,
    auto: link.auto ?? 0,
    confidence: link.confidence ?? 1,
    updated_at: now,
    priority,
  });

  return {
    links: [],
    teamIndex: {},
    loaded: false,
    loading: false,
    ensureLoaded() {
      if (get().loaded) return Promise.resolve();
      loading ??= (async () => {
        set({ loading: true });
        try {
          const links = await readLinks();
          set({ links, teamIndex: buildTeamIndex(links, get().teamIndex), loaded: true, loading: false });
        } catch (error) {
          // Unloaded, so the next use tries again.
          set({ loading: false });
          ignoreFailure('team links not read')(error);
        } finally {
          loading = null;
        }
      })();
      return loading;
    },
    async reload() {
      setLinks(await readLinks());
      set({ loaded: true });
    },
    async linkTeam(link) {
      if (!(await loadedOrNot())) return;
      const list = current(link.league_id, link.team_id);
      const at = list.findIndex((l) => l.stream_id === link.stream_id);
      const priority = at >= 0 ? (list[at].priority ?? at) : (link.priority ?? list.length);
      const others = list.filter((_, i) => i !== at);
      const row = newRow(link, priority, Date.now());
      // On equal priority the existing link stays first: a new primary goes right after the old one.
      const ordered = [...others, row].sort((a, b) => a.priority - b.priority);
      await writeTeam(link.league_id, link.team_id, renumber(ordered));
    },
    async linkTeamAtSlot(link, slot) {
      if (!(await loadedOrNot())) return;
      const list = current(link.league_id, link.team_id);
      const existing = list.find((l) => l.stream_id === link.stream_id);
      const others = list.filter((l) => l !== existing);
      const now = Date.now();
      const row = newRow({ ...link, auto: existing?.auto ?? link.auto ?? 0, confidence: existing?.confidence ?? link.confidence ?? 1 }, 0, now);
      const place = Math.min(Math.max(0, Math.floor(slot)), others.length);
      others.splice(place, 0, row);
      await writeTeam(link.league_id, link.team_id, renumber(others, now));
    },
    async unlinkTeamChannel(league, team, stream) {
      if (!(await loadedOrNot())) return;
      await db.teamChannelLinks.delete(teamLinkId(league, team, stream)).catch(ignoreFailure('a team link was not removed'));
      await dropLegacyRow(league, team);
      const rest = renumber(current(league, team).filter((l) => l.stream_id !== stream));
      await db.teamChannelLinks.bulkPut(rest).catch(ignoreFailure('team link order not saved'));
      replaceTeam(league, team, rest);
    },
    async unlinkTeam(league, team) {
      if (!(await loadedOrNot())) return;
      for (const link of current(league, team)) await db.teamChannelLinks.delete(link.id).catch(ignoreFailure('a team link was not removed'));
      await dropLegacyRow(league, team);
      replaceTeam(league, team, []);
    },
    async unlinkLeague(league) {
      if (!(await loadedOrNot())) return;
      for (const link of get().links.filter((l) => l.league_id === league)) {
        await db.teamChannelLinks.delete(link.id).catch(ignoreFailure('a team link was not removed'));
      }
      setLinks(get().links.filter((l) => l.league_id !== league));
    },
    async setPrimaryChannel(league, team, stream) {
      if (!(await loadedOrNot())) return;
      const list = current(league, team);
      const primary = list.find((l) => l.stream_id === stream);
      if (primary === undefined) return;
      await writeTeam(league, team, renumber([primary, ...list.filter((l) => l !== primary)], Date.now()));
    },
    async reorderTeamLinks(league, team, streams) {
      if (!(await loadedOrNot())) return;
      const list = current(league, team);
      if (list.length === 0) return;
      const named = streams.flatMap((stream) => list.filter((l) => l.stream_id === stream));
      const ordered = [...new Set([...named, ...list])];
      await writeTeam(league, team, renumber(ordered, Date.now()));
    },
    async bulkLink(rows) {
      if (rows.length === 0) return;
      await db.teamChannelLinks.bulkPut([...rows]);
      const byId = new Map(rows.map((row) => [row.id, row]));
      setLinks([...get().links.filter((l) => !byId.has(l.id)), ...byId.values()]);
    },
    async autoLinkLeague(league, config) {
      const none: AutoLinkResult = { suggestions: [], autoLinked: 0, teamCount: 0 };
      if (autoLinking) throw new Error('automatic linking is already running');
      autoLinking = true;
      try {
        if (!(await loadedOrNot())) return none;
        const teams = await fetchLeagueTeams(league);
        if (teams.length === 0) return none;
        const linked = new Set(get().links.filter((l) => l.league_id === league).map((l) => l.team_id));
        const configStore = useLeagueAutoLinkConfigStore.getState();
        if (config === undefined) await configStore.ensureLoaded();
        const chosen = config ?? useLeagueAutoLinkConfigStore.getState().getConfig(league);
        const { suggestions, reviewable } = await suggestTeamLinks(league, teams.filter((team) => !linked.has(team.id)), chosen);
        if (!chosen.autoApply) return { suggestions: suggestions.filter((s) => s.candidates.length > 0), autoLinked: 0, teamCount: teams.length };
        const now = Date.now();
        const rows: TeamChannelLink[] = [];
        let autoLinked = 0;
        for (const suggestion of suggestions) {
          if (!suggestion.autoAssign) continue;
          const taken = suggestion.candidates
            .filter((c) => c.score >= (chosen.minConfidence ?? 0))
            .slice(0, chosen.maxCandidatesPerTeam ?? 1);
          if (taken.length === 0) continue;
          autoLinked += 1;
          taken.forEach(({ channel, score }, priority) => {
            const row = newRow(
              {
                league_id: league,
                team_id: suggestion.team.id,
                stream_id: channel.stream_id,
                channel_name: (channel.alias ?? '') !== '' ? String(channel.alias) : String(channel.name ?? ''),
                source_id: String(channel.source_id ?? ''),
                auto: 1,
                confidence: score,
              },
              priority,
              now,
            );
            rows.push(row);
          });
        }
        await get().bulkLink(rows);
        return { suggestions: reviewable, autoLinked, teamCount: teams.length };
      } finally {
        autoLinking = false;
      }
    },
  };
});

export function useTeamChannelLinks() {
  const links = useTeamChannelLinksStore((s) => s.links);
  const loaded = useTeamChannelLinksStore((s) => s.loaded);
  const ensureLoaded = useTeamChannelLinksStore((s) => s.ensureLoaded);
  return { links, loaded, ensureLoaded };
}

/** The team's ordered links; one shared empty list when it has none. */
export function useTeamLinks(league: string, team: string): readonly TeamChannelLink[] {
  return useTeamChannelLinksStore((s) => s.teamIndex[teamKey(league, team)] ?? EMPTY_LINKS);
}

/** The links store under the name the guide's screens know it by. */
export const useTeamLinksStore = useTeamChannelLinksStore;
