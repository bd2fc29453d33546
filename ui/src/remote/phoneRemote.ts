// The interface's half of the phone remote, without React: it counts the
// paired phones, greets each new one with the whole state, sends every change
// of what it watches, and answers the phones' data and playback requests.
// Every message goes out through `remote_ws_broadcast` to every phone; with
// no server running that is a no-op, and its failures are of no concern here.
import { invoke, listenAll } from '../bridge';
import { logDebugError } from '../common/logger';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { useUIStore } from '../common/uiStore';
import { db } from '../data/database';
import { type Channel, getChannel } from '../live';
import { useTeamChannelLinksStore } from '../sports';
import { buildCategoryTree } from './categoryTree';
import { channelNumber, loadGuide, sortModeOf } from './guideData';
import { booleanMember, numberMember, readPhoneMessage, textMember, type PhoneMessage } from './phoneMessages';
import { programmeProgress, type ProgrammeRow } from './programmeTimes';
import {
  ENGINE_MODES, FAVORITES_ID, type FailoverSettings, type InterfaceMessage, MAX_VOLUME, type MultiviewState,
  type NowPlaying, PHONE_LAYOUTS, PHONE_VIEWS,
} from './protocol';
import { checkPhoneRemoteConfigPatch } from './remoteConfig';
import { buildSportsEvents, type SportsFeed } from './sportsData';
import { handlePhoneNavMessage } from './controller/phone';

export const CLIENT_EVENT = 'remote://client';
export const COMMAND_EVENT = 'remote://cmd';
export const VIEW_DEBOUNCE_MS = 200;
export const NAVIGATE_VIEW_EVENT = 'zelmo:navigate-view';
export const REMOTE_SEARCH_EVENT = 'zelmo:remote-search-query';
/** Tables whose changes can change the category tree. */
const TREE_TABLES = new Set(['categories', 'channels', 'channel_categories', 'custom_groups', 'custom_playlists', 'playlist_category_links', 'category_folders', 'playlist_individual_channels']);

/** The live channel the main player shows. */
export interface PlayingChannel {
  stream_id: string;
  name: string;
  alias?: string | null;
  stream_icon?: string | null;
  channel_num?: number | string | null;
}

/** The multiview as the shell hands it on. */
export interface RemoteMultiview {
  layout: string;
  engineMode: string;
  slots: readonly { id: number; channelName: string | null; channelUrl: string | null; active: boolean }[];
  switchLayout(layout: string): unknown;
  sendToSlot(id: number, name: string | null, url: string, source: string | null): unknown;
  setEngineMode(mode: string): unknown;
}

export interface PhoneRemoteInputs {
  currentChannel: PlayingChannel | null;
  /** The channel shown as viewed (the keep-view anchor, else the current channel). */
  viewedChannel: { stream_id: string; name: string } | null;
  activeView: string;
  searchQuery: string;
  /** Null while the player has reported none. */
  volume: number | null;
  muted: boolean;
  multiview?: RemoteMultiview;
  sports?: SportsFeed;
  /** Tunes the main player, after switching the guide to the category when given. */
  playChannel(channel: Channel, categoryId: string | undefined): void;
  setVolume(volume: number): void;
}

const ignore = () => undefined;

export function broadcast(message: InterfaceMessage): void {
  void invoke('remote_ws_broadcast', { payload: JSON.stringify(message) }).catch(ignore);
}

/** Slot ids outside 2..4 fold into them; the layout must show the slot, else it changes first. */
export async function sendToSlot(multiview: RemoteMultiview, slot: number, channel: Channel): Promise<void> {
  const id = slot >= 2 && slot <= 4 && Number.isInteger(slot) ? slot : (((Math.trunc(slot) % 3) + 3) % 3) + 2;
  const shows = id === 2 ? multiview.layout !== 'main' && multiview.layout !== 'pip' : multiview.layout === '2x2' || multiview.layout === 'bigbottom';
  if (!shows) await multiview.switchLayout(id === 2 ? 'sbs' : '2x2');
  multiview.sendToSlot(id, channel.alias || channel.name, channel.direct_url ?? '', channel.source_id ?? null);
}

/** Ids and titles only: a slot's stream address carries the account's credentials, and what a phone plays goes through the desktop. */
export function multiviewState(multiview: RemoteMultiview): MultiviewState {
  return {
    layout: multiview.layout,
    engine: multiview.engineMode,
    slots: multiview.slots.map((slot, index) => ({
      index,
      slot_id: slot.id,
      channel_name: slot.channelName || null,
      is_active: slot.active,
    })),
  };
}

async function programmeOn(streamId: string, now: number): Promise<ProgrammeRow | null> {
  const at = new Date(now).toISOString();
  const rows = await db
    .query<ProgrammeRow>(
      'SELECT title, start, "end", description FROM programs_effective WHERE stream_id = $1 AND start <= $2 AND "end" >= $2 ORDER BY start LIMIT 1',
      [streamId, at],
    )
    .catch(() => [] as ProgrammeRow[]);
  return rows[0] ?? null;
}

export function nowPlayingOf(channel: PlayingChannel | null, programme: ProgrammeRow | null, now: number): NowPlaying | null {
  if (channel === null) return null;
  return {
    stream_id: channel.stream_id,
    name: channel.alias || channel.name,
    logo: channel.stream_icon ?? '',
    channel_num: channelNumber(channel.channel_num),
    current_program: programme === null ? null : {
      title: programme.title ?? '',
      description: programme.description ?? '',
      start: programme.start,
      end: programme.end,
      ...programmeProgress(programme.start, programme.end, now, 'remaining'),
    },
  };
}

const key = (value: unknown) => JSON.stringify(value ?? null);

export class PhoneRemote {
  private inputs: PhoneRemoteInputs;
  private connected = 0;
  private listeners: ReturnType<typeof listenAll> | null = null;
  private unsubscribers: (() => void)[] = [];
  private viewTimer: ReturnType<typeof setTimeout> | null = null;
  private programmeTimer: ReturnType<typeof setTimeout> | null = null;
  private programme: ProgrammeRow | null = null;
  private programmeFor: string | null = null;
  private programmeLookup: Promise<void> = Promise.resolve();
  private sent = new Map<string, string>();
  private treeBuild: Promise<void> | null = null;
  private treeStale = false;
  private stopped = false;

  constructor(inputs: PhoneRemoteInputs, private readonly onConnectedChange: (connected: boolean) => void = ignore) {
    this.inputs = inputs;
  }

  get isConnected(): boolean {
    return this.connected > 0;
  }

  /**
   * Listens to the server's events and the stores, and sends every watched
   * value once; settles when the listeners are in place and the first tree
   * and now-playing are out (true unless stopped meanwhile).
   */
  async start(): Promise<boolean> {
    this.listeners = listenAll([
      [CLIENT_EVENT, (payload) => this.onClient(payload)],
      [COMMAND_EVENT, (payload) => void this.onCommand(payload)],
    ]);
    this.unsubscribers.push(
      useSettingsStore.subscribe((state, before) => {
        if (state.phoneRemoteConfig !== before.phoneRemoteConfig) this.sendConfig();
        if (state.failoverAlwaysPlayPrimary !== before.failoverAlwaysPlayPrimary || state.failoverKeepView !== before.failoverKeepView) this.changed('failover', this.failoverSettings());
      }),
      db.events.subscribe((change) => {
        if (TREE_TABLES.has(change.tableName)) void this.refreshTree();
      }),
    );
    this.watchSports(this.inputs.sports);
    this.update(this.inputs, true);
    this.sendConfig();
    const [registered] = await Promise.all([this.listeners.registered, this.refreshTree(), this.programmeLookup]);
    return registered && !this.stopped;
  }

  stop(): void {
    this.stopped = true;
    this.listeners?.stop();
    this.unsubscribers.splice(0).forEach((stop) => stop());
    if (this.viewTimer !== null) clearTimeout(this.viewTimer);
    if (this.programmeTimer !== null) clearTimeout(this.programmeTimer);
  }

  /** The shell's latest inputs; whatever changed goes out. */
  update(next: PhoneRemoteInputs, first = false): void {
    const before = this.inputs;
    this.inputs = next;
    if (before.sports !== next.sports) this.watchSports(next.sports);
    this.changed('volume', { type: 'volume', volume: next.volume ?? 100, muted: next.muted });
    this.changed('searchQuery', { type: 'searchQuery', query: next.searchQuery ?? '' });
    this.changed('failover', this.failoverSettings());
    if (next.multiview !== undefined) this.changed('multiview', { type: 'multiview', multiview: multiviewState(next.multiview) });
    const channelKey = key([next.currentChannel?.stream_id, next.currentChannel?.alias || next.currentChannel?.name, next.currentChannel?.stream_icon]);
    if (first || channelKey !== this.sent.get('channel')) {
      this.sent.set('channel', channelKey);
      this.programmeLookup = this.refreshProgramme();
    }
    if (first || before.activeView !== next.activeView) this.scheduleView();
  }

  // ---- outgoing -------------------------------------------------------------

  /** Sends the message when it differs from the last one of its kind. */
  private changed(kind: string, message: InterfaceMessage): void {
    const text = key(message);
    if (this.sent.get(kind) === text) return;
    this.sent.set(kind, text);
    broadcast(message);
  }

  private scheduleView(): void {
    if (this.viewTimer !== null) clearTimeout(this.viewTimer);
    this.viewTimer = setTimeout(() => {
      this.viewTimer = null;
      broadcast({ type: 'view', view: this.inputs.activeView });
    }, VIEW_DEBOUNCE_MS);
  }

  private sendConfig(): void {
    const config = useSettingsStore.getState().phoneRemoteConfig;
    if (config !== undefined && config !== null) broadcast({ type: 'remoteConfig', config });
  }

  private failoverSettings(): InterfaceMessage & { type: 'failoverSettings' } {
    return { type: 'failoverSettings', ...this.failoverValues() };
  }

  private failoverValues(): FailoverSettings {
    const settings = useSettingsStore.getState();
    const viewed = this.inputs.viewedChannel;
    return {
      failoverAlwaysPlayPrimary: settings.failoverAlwaysPlayPrimary === true,
      failoverKeepView: settings.failoverKeepView === true,
      viewChannel: viewed === null ? null : { stream_id: viewed.stream_id, name: viewed.name },
    };
  }

  /** Looks up the playing channel's programme and sends NowPlaying; again when the programme ends. */
  private async refreshProgramme(): Promise<void> {
    if (this.programmeTimer !== null) clearTimeout(this.programmeTimer);
    this.programmeTimer = null;
    const channel = this.inputs.currentChannel;
    const streamId = channel?.stream_id ?? null;
    this.programmeFor = streamId;
    const programme = streamId === null ? null : await programmeOn(streamId, Date.now());
    if (this.stopped || this.programmeFor !== streamId) return;
    this.programme = programme;
    broadcast({ type: 'nowPlaying', nowPlaying: this.nowPlaying() });
    const ends = programme === null ? NaN : Date.parse(programme.end) - Date.now();
    if (ends > 0 && ends < 2 ** 31) this.programmeTimer = setTimeout(() => (this.programmeLookup = this.refreshProgramme()), ends + 1_000);
  }

  private nowPlaying(): NowPlaying | null {
    const channel = this.inputs.currentChannel;
    return nowPlayingOf(channel, channel !== null && this.programmeFor === channel.stream_id ? this.programme : null, Date.now());
  }

  /**
   * Builds the tree again after a change of the library. A sync writes in
   * many steps: while one build runs, the changes meanwhile make one more
   * build after it, not one each.
   */
  private refreshTree(): Promise<void> {
    if (this.treeBuild !== null) {
      this.treeStale = true;
      return this.treeBuild;
    }
    this.treeBuild = (async () => {
      do {
        this.treeStale = false;
        const tree = await buildCategoryTree({ categorySortOrder: String(useUIStore.getState().categorySortOrder ?? 'default') });
        if (this.stopped) return;
        if (tree.source_groups.length > 0 || tree.custom_groups.length > 0) this.changed('categoryTree', { type: 'categoryTree', categoryTree: tree });
      } while (this.treeStale);
    })().finally(() => (this.treeBuild = null));
    return this.treeBuild;
  }

  private watchSports(feed: SportsFeed | undefined): void {
    this.unsubscribeSports?.();
    this.unsubscribeSports = feed?.subscribe(() => void this.sendSports());
  }

  private unsubscribeSports: (() => void) | undefined;

  async sendInitialState(): Promise<void> {
    const tree = await buildCategoryTree({ categorySortOrder: String(useUIStore.getState().categorySortOrder ?? 'default') });
    if (this.stopped) return;
    const inputs = this.inputs;
    broadcast({
      type: 'initialState',
      activeView: inputs.activeView,
      searchQuery: inputs.searchQuery ?? '',
      volume: inputs.volume ?? 100,
      muted: inputs.muted,
      nowPlaying: this.nowPlaying(),
      categoryTree: tree,
      phoneRemoteConfig: useSettingsStore.getState().phoneRemoteConfig,
      failoverSettings: this.failoverValues(),
      ...(inputs.multiview === undefined ? {} : { multiview: multiviewState(inputs.multiview) }),
    });
    // One after the other: a phone always has its first guide before the sports list.
    await this.sendGuide(FAVORITES_ID, '');
    await this.sendSports();
  }

  async sendGuide(categoryId: string | undefined, search: string | undefined): Promise<void> {
    const settings = useSettingsStore.getState();
    try {
      const answer = await loadGuide(categoryId, search, {
        sortMode: sortModeOf(useUIStore.getState().channelSortOrder),
        alwaysSortFavoritesAlphabetically: settings.alwaysSortFavoritesAlphabetically === true,
        preferEpgLogos: settings.epgPreferEpgLogos === true,
      });
      if (!this.stopped) broadcast(answer);
    } catch (error) {
      logDebugError('[remote] guide answer failed:', error);
    }
  }

  async sendSports(): Promise<void> {
    const feed = this.inputs.sports;
    try {
      const links = useTeamChannelLinksStore.getState().links ?? [];
      const events = feed === undefined ? [] : await buildSportsEvents(feed, links);
      if (this.stopped) return;
      broadcast({ type: 'sportsData', events });
      if (feed !== undefined && !feed.isFresh()) void feed.refresh().catch(ignore);
    } catch (error) {
      logDebugError('[remote] sports answer failed:', error);
    }
  }

  // ---- incoming -------------------------------------------------------------

  private onClient(payload: unknown): void {
    const event = (payload as { event?: unknown } | null)?.event;
    const was = this.isConnected;
    if (event === 'connected') {
      this.connected += 1;
      void this.sendInitialState();
    } else if (event === 'disconnected') {
      this.connected = Math.max(0, this.connected - 1);
    } else {
      return;
    }
    if (was !== this.isConnected) this.onConnectedChange(this.isConnected);
  }

  private async channelOf(message: PhoneMessage): Promise<Channel | null> {
    const id = textMember(message, 'channelId');
    if (id === undefined || id === '') return null;
    return getChannel(id).catch(() => null);
  }

  async onCommand(payload: unknown): Promise<void> {
    const message = readPhoneMessage(payload);
    if (message === null) return;
    const inputs = this.inputs;
    switch (message.action) {
      case 'getInitialState':
        return this.sendInitialState();
      case 'getGuide':
        return this.sendGuide(textMember(message, 'categoryId'), textMember(message, 'search'));
      case 'getSports':
        return this.sendSports();
      case 'playChannel': {
        const channel = await this.channelOf(message);
        if (channel !== null) this.inputs.playChannel(channel, textMember(message, 'categoryId'));
        return;
      }
      case 'tuneChannelNumber': {
        const number = numberMember(message, 'channelNum');
        if (number === undefined) return;
        const [row] = await db.query<{ stream_id: string }>('SELECT stream_id FROM channels WHERE channel_num = $1 ORDER BY rowid LIMIT 1', [number]).catch(() => []);
        const channel = row === undefined ? null : await getChannel(row.stream_id).catch(() => null);
        if (channel !== null) this.inputs.playChannel(channel, undefined);
        return;
      }
      case 'setVolume': {
        const volume = numberMember(message, 'volume');
        if (volume !== undefined) inputs.setVolume(Math.min(MAX_VOLUME, Math.max(0, volume)));
        return;
      }
      case 'volumeStep': {
        const delta = numberMember(message, 'delta');
        if (delta !== undefined) inputs.setVolume(Math.min(MAX_VOLUME, Math.max(0, (inputs.volume ?? 100) + delta)));
        return;
      }
      case 'assignMultiview': {
        const slot = numberMember(message, 'slotIndex');
        if (slot === undefined || inputs.multiview === undefined) return;
        const channel = await this.channelOf(message);
        if (channel !== null && this.inputs.multiview !== undefined) await sendToSlot(this.inputs.multiview, slot, channel);
        return;
      }
      case 'switchMultiviewLayout': {
        const layout = textMember(message, 'layout');
        if (layout !== undefined && Object.hasOwn(PHONE_LAYOUTS, layout)) void inputs.multiview?.switchLayout(PHONE_LAYOUTS[layout as keyof typeof PHONE_LAYOUTS]);
        return;
      }
      case 'setMultiviewEngine': {
        const mode = textMember(message, 'mode');
        if (mode !== undefined && (ENGINE_MODES as readonly string[]).includes(mode)) inputs.multiview?.setEngineMode(mode);
        return;
      }
      case 'setAudioSlot':
        // Nothing chooses the slot whose sound plays; the message is accepted and changes nothing.
        return;
      case 'setRemoteConfig': {
        const store = useSettingsStore.getState();
        const patch = checkPhoneRemoteConfigPatch(message.config, store.phoneRemoteConfig);
        if (patch === null) logDebugError('[remote] setRemoteConfig: nothing in the config fits the layout record');
        else store.setPhoneRemoteConfig(patch);
        return;
      }
      case 'setFailoverAlwaysPlayPrimary': {
        const enabled = booleanMember(message, 'enabled');
        if (enabled !== undefined) useSettingsStore.getState().setFailoverAlwaysPlayPrimary(enabled);
        return;
      }
      case 'setFailoverKeepView': {
        const enabled = booleanMember(message, 'enabled');
        if (enabled !== undefined) useSettingsStore.getState().setFailoverKeepView(enabled);
        return;
      }
      case 'openView': {
        const view = textMember(message, 'view');
        if (view !== undefined && (PHONE_VIEWS as readonly string[]).includes(view)) window.dispatchEvent(new CustomEvent(NAVIGATE_VIEW_EVENT, { detail: { view } }));
        else logDebugError('[remote] openView: not a view of the interface');
        return;
      }
      case 'searchQuery': {
        const query = textMember(message, 'query');
        if (query !== undefined) window.dispatchEvent(new CustomEvent(REMOTE_SEARCH_EVENT, { detail: { query, commit: booleanMember(message, 'commit') === true } }));
        return;
      }
      default:
        // Navigation, typed text and the button actions belong to the controller input.
        handlePhoneNavMessage({ ...message, type: message.action });
        return;
    }
  }

  /** Asks every phone for the text of a field of the interface. */
  static requestText(fieldId: string, value: string, label: string): void {
    broadcast({ type: 'requestText', fieldId, value, label: label || 'Search' });
  }
}
