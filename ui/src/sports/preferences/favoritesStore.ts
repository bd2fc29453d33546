// The user's favourite teams, in the user's order, each tied to its league. A
// team whose league cannot be told is still kept, marked for repair, and
// brings the repair prompt back. Kept in page storage under "sports-favorites"
// (the library backup carries that entry).
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { detectTeamLeague } from './leagueDetection';

export const FAVORITES_STORAGE_NAME = 'sports-favorites';
export const FAVORITES_VERSION = 2;

export interface FavoriteTeamInput {
  id: string;
  name: string;
  logo?: string;
  leagueId?: string | null;
  [field: string]: unknown;
}

export interface FavoriteTeam extends FavoriteTeamInput {
  leagueId?: string;
  needsLeagueResolution: boolean;
  /** When it was added; also the favourite's identity while it awaits repair. */
  addedAt: number;
  isPinned?: boolean;
}

interface StoredFavorites {
  favorites: FavoriteTeam[];
  repairPromptDismissed: boolean;
}

export interface SportsFavoritesState extends StoredFavorites {
  addFavorite(team: FavoriteTeamInput): void;
  removeFavorite(id: string, league?: string): void;
  isFavorite(id: string, league: string): boolean;
  clearFavorites(): void;
  reorderFavorites(list: FavoriteTeam[]): void;
  moveFavorite(id: string, direction: 'up' | 'down', league: string): void;
  togglePinFavorite(id: string, league: string): void;
  resolveFavorite(addedAt: number, patch: Partial<FavoriteTeam>): void;
  dismissRepairPrompt(): void;
  showRepairPrompt(): void;
}

const cleanLeague = (value: unknown) => (typeof value === 'string' ? value.trim().toLowerCase() : '');

/** The favourite's league: its own, else the one its logo or name tells; null when neither. */
function leagueOf(team: { leagueId?: unknown; logo?: unknown; name?: unknown }): string | null {
  const own = cleanLeague(team.leagueId);
  if (own !== '') return own;
  return detectTeamLeague({
    logo: typeof team.logo === 'string' ? team.logo : undefined,
    name: typeof team.name === 'string' ? team.name : undefined,
  }).leagueId;
}

function matches(favorite: FavoriteTeam, id: string, league: string | undefined): boolean {
  if (favorite.id !== id || favorite.needsLeagueResolution) return false;
  const wanted = cleanLeague(league);
  const own = leagueOf(favorite);
  return own !== null && wanted !== '' && own === wanted;
}

/** The record a team is stored as: its league resolved, or marked for repair. */
function withLeague<T extends { leagueId?: unknown; logo?: unknown; name?: unknown }>(team: T, addedAt: number) {
  const league = leagueOf(team);
  return league !== null
    ? { ...team, leagueId: league, needsLeagueResolution: false, addedAt }
    : { ...team, needsLeagueResolution: true, addedAt };
}

/** Stored favourites of an older version, brought to the current form. */
export function migrateFavorites(stored: unknown): StoredFavorites {
  const state = (typeof stored === 'object' && stored !== null ? stored : {}) as Partial<Record<keyof StoredFavorites, unknown>>;
  const list = Array.isArray(state.favorites) ? state.favorites.filter((f) => typeof f === 'object' && f !== null) : [];
  const favorites = list.map((favorite: Record<string, unknown>, index) =>
    withLeague(favorite, typeof favorite.addedAt === 'number' ? favorite.addedAt : index + 1),
  ) as FavoriteTeam[];
  const needsRepair = favorites.some((favorite) => favorite.needsLeagueResolution);
  return { favorites, repairPromptDismissed: needsRepair ? false : state.repairPromptDismissed === true };
}

export const useSportsFavoritesStore = create<SportsFavoritesState>()(
  persist(
    (set, get) => {
      const update = (id: string, league: string, change: (favorite: FavoriteTeam) => FavoriteTeam) =>
        set({ favorites: get().favorites.map((f) => (matches(f, id, league) ? change(f) : f)) });
      return {
        favorites: [],
        repairPromptDismissed: false,
        addFavorite(team) {
          const record = withLeague(team, Date.now()) as FavoriteTeam;
          const { favorites } = get();
          if (!record.needsLeagueResolution && favorites.some((f) => matches(f, record.id, record.leagueId))) return;
          set({
            favorites: [...favorites, record],
            ...(record.needsLeagueResolution ? { repairPromptDismissed: false } : {}),
          });
        },
        removeFavorite(id, league) {
          const keep = (f: FavoriteTeam) =>
            league !== undefined ? !matches(f, id, league) : !(f.id === id && leagueOf(f) === null);
          set({ favorites: get().favorites.filter(keep) });
        },
        isFavorite: (id, league) => get().favorites.some((f) => matches(f, id, league)),
        clearFavorites: () => set({ favorites: [], repairPromptDismissed: false }),
        reorderFavorites: (list) => set({ favorites: [...list] }),
        moveFavorite(id, direction, league) {
          const favorites = [...get().favorites];
          const at = favorites.findIndex((f) => matches(f, id, league));
          const to = direction === 'up' ? at - 1 : at + 1;
          if (at < 0 || to < 0 || to >= favorites.length) return;
          [favorites[at], favorites[to]] = [favorites[to], favorites[at]];
          set({ favorites });
        },
        togglePinFavorite: (id, league) => update(id, league, (f) => ({ ...f, isPinned: f.isPinned !== true })),
        resolveFavorite(addedAt, patch) {
          set({
            favorites: get().favorites.map((f) => {
              if (f.addedAt !== addedAt) return f;
              const merged = { ...f, ...patch };
              const league = cleanLeague(merged.leagueId);
              return { ...merged, leagueId: league === '' ? undefined : league, needsLeagueResolution: false };
            }),
          });
        },
        dismissRepairPrompt: () => set({ repairPromptDismissed: true }),
        showRepairPrompt: () => set({ repairPromptDismissed: false }),
      };
    },
    {
      name: FAVORITES_STORAGE_NAME,
      version: FAVORITES_VERSION,
      storage: createJSONStorage(() => window.localStorage),
      partialize: (state) => ({ favorites: state.favorites, repairPromptDismissed: state.repairPromptDismissed }),
      migrate: (stored) => migrateFavorites(stored) as unknown as SportsFavoritesState,
    },
  ),
);

export const useFavoriteTeams = () => useSportsFavoritesStore((s) => s.favorites);
export const useAddFavoriteTeam = () => useSportsFavoritesStore((s) => s.addFavorite);
export const useRemoveFavoriteTeam = () => useSportsFavoritesStore((s) => s.removeFavorite);
export const useIsFavoriteTeam = (id: string, league: string) => useSportsFavoritesStore((s) => s.favorites.some((f) => matches(f, id, league)));
export const useTogglePinFavoriteTeam = () => useSportsFavoritesStore((s) => s.togglePinFavorite);
export const useReorderFavoriteTeams = () => useSportsFavoritesStore((s) => s.reorderFavorites);
export const useRepairPromptDismissed = () => useSportsFavoritesStore((s) => s.repairPromptDismissed);
export const useDismissRepairPrompt = () => useSportsFavoritesStore((s) => s.dismissRepairPrompt);
export const useShowRepairPrompt = () => useSportsFavoritesStore((s) => s.showRepairPrompt);
