// The companion page's Sports tab (games with the channels linked to each
// team) and Multiview tab (engine, layout and the channel of each slot).
import { PHONE_LAYOUTS, type MultiviewState, type SportsEventState, type SportsTeamState } from '../protocol';
import type { PageContext } from './context';
import { button, el, imageOr, isObject, text } from './dom';

export const isLive = (event: Pick<SportsEventState, 'status' | 'status_text'>): boolean =>
  event.status === 'live' || /Qtr|Half|'/.test(text(event.status_text));

export function createSportsTab(ctx: PageContext) {
  const list = el('div', { className: 'sports-list' }, [el('div', { className: 'muted', text: 'Loading live scores...' })]);
  let events: SportsEventState[] | null = null;
  // Events whose matched streams are open, kept across renderings.
  const openStreams = new Set<string>();
  const refresh = () => ctx.send({ action: 'getSports' });
  const pane = el('section', { className: 'pane', attrs: { 'data-tab': 'sports' } }, [
    el('div', { className: 'pane-head' }, [el('h2', { text: 'Live & Upcoming Games' }), button('Refresh', refresh, 'btn small')]),
    list,
  ]);
  const team = (t: SportsTeamState, fallback: string) => {
    const name = text(t?.name, fallback);
    const links = Array.isArray(t?.links) ? t.links : [];
    const pill = links.length > 0
      ? button(text(links[0].channel_name, 'Channel'), () => ctx.tapChannel(links[0].stream_id, links[0].channel_name), 'pill link') : null;
    let backup: HTMLSelectElement | null = null;
    if (links.length > 1) {
      backup = el('select', { className: 'backup' }, [el('option', { text: 'Backup ▾', attrs: { value: '' } }),
        ...links.slice(1).map((l, i) => el('option', { text: text(l.channel_name, 'Channel'), attrs: { value: String(i + 1) } }))]);
      const chooser = backup;
      chooser.addEventListener('change', () => {
        const link = links[Number(chooser.value)];
        chooser.value = '';
        if (link) ctx.tapChannel(link.stream_id, link.channel_name);
      });
    }
    return el('div', { className: 'team' }, [
      imageOr(text(t?.logo), 'team-logo', () => el('div', { className: 'logo-tile small', text: name.slice(0, 2).toUpperCase() })),
      el('span', { className: 'team-name', text: name }),
      el('span', { className: 'score', text: typeof t?.score === 'number' ? String(t.score) : '-' }),
      pill, backup,
    ]);
  };
  function matched(event: SportsEventState): Node | null {
    const streams = Array.isArray(event.available_streams) ? event.available_streams.filter(isObject) : [];
    if (streams.length === 0) return null;
    const id = text(event.id);
    const toggle = button(`Matched Broadcast Streams (${streams.length})`, () => {
      if (openStreams.has(id)) openStreams.delete(id);
      else openStreams.add(id);
      render();
    }, 'btn small');
    if (!openStreams.has(id)) return toggle;
    return el('div', { className: 'streams' }, [toggle, ...streams.map((stream) => el('div', { className: 'stream-row' }, [
      el('span', { text: text(stream.channel_name, 'Channel') }),
      button(ctx.pickSlot === null ? 'Tune' : `→ Slot ${ctx.pickSlot}`, () => ctx.tapChannel(stream.stream_id, stream.channel_name), 'btn small'),
    ]))]);
  }
  function render() {
    if (events === null) return;
    if (events.length === 0) {
      list.replaceChildren(el('div', { className: 'muted', text: 'No live sports matches right now' }));
      return;
    }
    list.replaceChildren(...events.map((event) => el('div', { className: 'game-card' }, [
      el('div', { className: 'game-head' }, [
        el('span', { className: 'league', text: text(event.league?.name, 'SPORTS') }),
        el('span', { className: 'clock', text: text(event.status_text, 'LIVE') }, [isLive(event) ? el('span', { className: 'live-dot' }) : null]),
      ]),
      team(event.away_team, 'A'),
      team(event.home_team, 'H'),
      matched(event),
    ])));
  }
  return {
    pane,
    opened: refresh,
    sportsData(message: Record<string, unknown>) {
      events = Array.isArray(message.events) ? (message.events as SportsEventState[]).filter(isObject) : [];
      render();
    },
    render,
  };
}

const LAYOUT_BUTTONS = [['single', 'Single'], ['split', 'Split'], ['quad', '2x2 Quad'], ['triple', '3-Up']] as const;

/** The phone layout button an interface layout marks; "pip" shows as the split. */
export function phoneLayoutOf(layout: string): string | null {
  if (layout === 'pip') return 'split';
  return Object.entries(PHONE_LAYOUTS).find(([, value]) => value === layout)?.[0] ?? null;
}

export function createMultiviewTab(ctx: PageContext, startPicking: (slot: number) => void, nowPlayingName: () => string | null) {
  let state: MultiviewState | null = null;
  const layoutButtons = LAYOUT_BUTTONS.map(([id, label]) => {
    const node = button(label, () => {
      ctx.send({ action: 'switchMultiviewLayout', layout: id });
      ctx.toast(`Layout: ${label}`);
    }, 'btn seg');
    node.dataset.layout = id;
    return node;
  });
  const engineButtons = ([['hls', 'HLS'], ['mpv_canvas', 'MPV']] as const).map(([id, label]) => {
    const node = button(label, () => {
      ctx.send({ action: 'setMultiviewEngine', engine: id });
      markEngine(id);
      ctx.toast(`Engine: ${label}`);
    }, 'btn seg');
    node.dataset.engine = id;
    return node;
  });
  const markEngine = (engine: string) => {
    for (const node of engineButtons) node.classList.toggle('active', node.dataset.engine === (engine === 'mpv_canvas' ? 'mpv_canvas' : 'hls'));
  };
  const slots = el('div', { className: 'slots' });
  const pane = el('section', { className: 'pane', attrs: { 'data-tab': 'multiview' } }, [
    el('h3', { text: 'Multiview Engine' }), el('div', { className: 'seg-row' }, engineButtons),
    el('h3', { text: 'Multiview Layout' }), el('div', { className: 'seg-row' }, layoutButtons),
    el('h3', { text: 'Screen Slots' }), slots,
  ]);
  function render() {
    const marked = state ? phoneLayoutOf(text(state.layout)) : null;
    for (const node of layoutButtons) node.classList.toggle('active', node.dataset.layout === marked);
    markEngine(state ? text(state.engine) : 'hls');
    const cards: Node[] = [el('div', { className: 'slot-card' }, [
      el('span', { className: 'slot-name', text: 'Main' }), el('span', { className: 'pill', text: 'Now Playing' }),
      el('div', { className: 'slot-channel', text: nowPlayingName() ?? 'Nothing playing' }),
    ])];
    for (const slot of Array.isArray(state?.slots) ? state.slots.filter(isObject) : []) {
      const id = typeof slot.slot_id === 'number' ? slot.slot_id : 2;
      cards.push(el('button', { className: 'slot-card', attrs: { type: 'button', 'data-slot': String(id) }, onClick: () => startPicking(id) }, [
        el('span', { className: 'slot-name', text: `Slot ${id}` }),
        slot.is_active ? el('span', { className: 'pill', text: 'Active' }) : null,
        ctx.pickSlot === id ? el('span', { className: 'pill pick', text: 'Picking…' }) : null,
        el('div', { className: 'slot-channel', text: text(slot.channel_name, 'Empty — tap to add') }),
      ]));
    }
    slots.replaceChildren(...cards);
  }
  render();
  return {
    pane,
    render,
    multiview(value: unknown) {
      if (!isObject(value)) return;
      state = value as unknown as MultiviewState;
      render();
    },
  };
}
