// The companion page's Remote tab: the D-pad with hold-to-repeat, the corner
// and middle buttons of the phone's layout, the volume and channel rockers
// and the box that types into the interface's own search.
import { MAX_VOLUME, type PhoneRemoteConfig } from '../protocol';
import type { PageContext } from './context';
import { debounce, el, text } from './dom';
import { holdToRepeat } from './holdRepeat';

export const REMOTE_SEARCH_MS = 350;

const LABELS: Record<string, string> = {
  back: 'Back', open_sections: 'Destinations', toggle_sections: 'Destinations', toggle_fullscreen: 'Fullscreen',
  seek_backward: 'Rewind 10s', seek_forward: 'Forward 10s', seek_backward_30: 'Rewind 30s', seek_forward_30: 'Forward 30s',
  toggle_mute: 'Mute', volume_up: 'Vol +', volume_down: 'Vol -', play_pause: 'Play/Pause', next_channel: 'Next CH',
  prev_channel: 'Prev CH', search: 'Search', subtitles: 'Subtitles', toggle_livetv: 'Live TV', toggle_stremio: 'Stremio',
  toggle_nuvio: 'Nuvio', toggle_overlay: 'EPG Overlay', toggle_transparent_overlay: 'Quick Guide', open_movies: 'Movies',
  open_series: 'Series', open_sports: 'Sports', open_settings: 'Settings', toggle_live_game_sidebar: 'Scores',
  epg_shift_forward: 'EPG +2h', epg_shift_backward: 'EPG -2h',
};

/** A volume as shown: limited to what the player takes. */
export const volumeText = (volume: number): string => `${Math.round(Math.max(0, Math.min(MAX_VOLUME, volume)))}%`;

export function createRemoteTab(ctx: PageContext, toggleDestinations: () => void) {
  const runAction = (actionId: string) => {
    if (actionId === 'open_sections' || actionId === 'toggle_sections') toggleDestinations();
    else if (actionId === 'back') ctx.send({ action: 'nav', key: 'back' });
    else ctx.send({ action: actionId });
  };

  let stopRepeat: (() => void) | null = null;
  const stop = () => {
    stopRepeat?.();
    stopRepeat = null;
  };
  const direction = (key: string, glyph: string) => {
    const node = el('button', { className: `dpad-${key}`, text: glyph, attrs: { type: 'button', 'aria-label': key, 'data-nav': key } });
    node.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      stop();
      stopRepeat = holdToRepeat(() => ctx.send({ action: 'nav', key }));
    });
    for (const end of ['pointerup', 'pointerleave', 'pointercancel'] as const) node.addEventListener(end, stop);
    node.addEventListener('contextmenu', (event) => event.preventDefault());
    return node;
  };
  const ok = el('button', { className: 'dpad-ok', text: 'OK', attrs: { type: 'button' }, onClick: () => ctx.send({ action: 'nav', key: 'select' }) });
  const dpad = el('div', { className: 'dpad' }, [direction('up', '▲'), direction('left', '◀'), ok, direction('right', '▶'), direction('down', '▼')]);

  const corner = (name: string) => el('button', { className: `corner corner-${name}`, attrs: { type: 'button' } });
  const corners = { topLeft: corner('tl'), topRight: corner('tr'), bottomLeft: corner('bl'), bottomRight: corner('br') };
  const middleTop = el('button', { className: 'middle', attrs: { type: 'button' } });
  const middleBottom = el('button', { className: 'middle', attrs: { type: 'button' } });
  const actions = new Map<HTMLElement, string>();
  for (const node of [...Object.values(corners), middleTop, middleBottom]) {
    node.addEventListener('click', () => {
      const id = actions.get(node);
      if (id) runAction(id);
    });
  }

  const volumeLine = el('div', { className: 'volume-level', text: '100%' });
  const mute = el('button', { className: 'rocker-mid', text: '🔇', attrs: { type: 'button', 'aria-label': 'Mute' }, onClick: () => ctx.send({ action: 'toggle_mute' }) });
  const volumeRocker = el('div', { className: 'rocker' }, [
    el('button', { text: '+', attrs: { type: 'button', 'aria-label': 'Volume up' }, onClick: () => ctx.send({ action: 'volumeStep', delta: 5 }) }),
    mute,
    el('button', { text: '−', attrs: { type: 'button', 'aria-label': 'Volume down' }, onClick: () => ctx.send({ action: 'volumeStep', delta: -5 }) }),
    volumeLine,
  ]);
  const channelRocker = el('div', { className: 'rocker' }, [
    el('button', { text: '▲', attrs: { type: 'button', 'aria-label': 'Next channel' }, onClick: () => ctx.send({ action: 'next_channel' }) }),
    el('div', { className: 'rocker-mid', text: 'CH' }),
    el('button', { text: '▼', attrs: { type: 'button', 'aria-label': 'Previous channel' }, onClick: () => ctx.send({ action: 'prev_channel' }) }),
  ]);
  const centerStack = el('div', { className: 'center-stack' }, [middleTop, middleBottom]);
  const quickRow = el('div', { className: 'quick-row hidden' });

  let synced = '';
  const box = el('input', { className: 'search-input', attrs: { type: 'search', placeholder: 'Search on TV...', enterkeyhint: 'go', 'aria-label': 'Search on TV' } });
  const mark = el('span', { className: 'searching hidden', text: '…' });
  const clear = el('button', { className: 'clear hidden', text: '✕', attrs: { type: 'button', 'aria-label': 'Clear' } });
  const refreshMarks = () => {
    clear.classList.toggle('hidden', box.value === '');
    mark.classList.toggle('hidden', box.value === synced);
  };
  const pending = debounce(REMOTE_SEARCH_MS, () => ctx.send({ action: 'searchQuery', query: box.value, commit: false }));
  const commit = () => {
    pending.cancel();
    ctx.send({ action: 'searchQuery', query: box.value, commit: true });
  };
  box.addEventListener('input', () => {
    refreshMarks();
    pending.schedule();
  });
  box.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      commit();
    }
  });
  clear.addEventListener('click', () => {
    pending.cancel();
    box.value = '';
    synced = '';
    refreshMarks();
    ctx.send({ action: 'searchQuery', query: '', commit: false });
  });
  const searchRow = el('div', { className: 'search-wrap remote-search' }, [box, mark, clear, el('button', { className: 'btn small', text: 'Go', attrs: { type: 'button' }, onClick: commit })]);

  const pane = el('section', { className: 'pane', attrs: { 'data-tab': 'remote' } }, [
    searchRow,
    el('div', { className: 'dpad-area' }, [corners.topLeft, corners.topRight, dpad, corners.bottomLeft, corners.bottomRight]),
    el('div', { className: 'cluster' }, [volumeRocker, centerStack, channelRocker]),
    quickRow,
  ]);

  const setButton = (node: HTMLElement, entry: unknown, fallbackLabel: string, fallbackAction: string | null) => {
    const b = (typeof entry === 'object' && entry !== null ? entry : {}) as { enabled?: unknown; action?: unknown; customLabel?: unknown };
    const action = typeof b.action === 'string' ? b.action : fallbackAction;
    const usable = b.enabled !== false && action !== null && action !== 'none' && action !== '';
    node.classList.toggle('hidden', !usable);
    if (!usable) {
      actions.delete(node);
      return;
    }
    actions.set(node, action);
    node.textContent = text(b.customLabel, LABELS[action] ?? fallbackLabel);
  };

  return {
    pane,
    applyConfig(config: PhoneRemoteConfig) {
      const c = config.cornerButtons ?? {};
      setButton(corners.topLeft, c.topLeft, 'Open', 'open_sections');
      setButton(corners.topRight, c.topRight, 'Screen', 'toggle_fullscreen');
      setButton(corners.bottomLeft, c.bottomLeft, '10s', 'seek_backward');
      setButton(corners.bottomRight, c.bottomRight, '10s', 'seek_forward');
      setButton(middleTop, config.centerButtons?.top, 'Back', 'back');
      setButton(middleBottom, config.centerButtons?.bottom, 'Play / Pause', 'play_pause');
      const layout = config.layout ?? {};
      searchRow.classList.toggle('hidden', layout.showSearch === false);
      volumeRocker.classList.toggle('hidden', layout.showVolumeRocker === false);
      channelRocker.classList.toggle('hidden', layout.showChannelRocker === false);
      centerStack.classList.toggle('hidden', layout.showCenterStack === false);
      const quick = Array.isArray(config.quickActions) ? config.quickActions.filter((id): id is string => typeof id === 'string') : [];
      quickRow.replaceChildren(...quick.map((id) => el('button', { className: 'btn small', text: LABELS[id] ?? id, attrs: { type: 'button' }, onClick: () => runAction(id) })));
      quickRow.classList.toggle('hidden', layout.showQuickActions === false || quick.length === 0);
    },
    volume(volume: unknown, muted: unknown) {
      if (typeof volume === 'number' && Number.isFinite(volume)) volumeLine.textContent = volumeText(volume);
      if (typeof muted === 'boolean') mute.classList.toggle('muted', muted);
    },
    searchQuery(query: unknown) {
      pending.cancel();
      box.value = typeof query === 'string' ? query : '';
      synced = box.value;
      refreshMarks();
    },
  };
}
