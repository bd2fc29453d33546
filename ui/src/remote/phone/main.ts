// The companion page a phone opens from the desktop's QR code: the pairing
// screen, the header with the connection badge, the now-playing banner, the
// tabs and the sheets, over the one socket of `connection.ts`.
import { PhoneConnection, socketAddress, tokenOf, type ConnectionState } from './connection';
import type { PageContext } from './context';
import { button, debounce, el, imageOr, isObject, readStored, store, text, vibrate } from './dom';
import { createGuideTab } from './guideTab';
import { mergeConfig } from './pageConfig';
import { createSettingsSheet } from './settingsSheet';
import { createRemoteTab } from './remoteTab';
import { createMultiviewTab, createSportsTab } from './sportsMultiview';

const CONFIG_KEY = 'phoneRemote_config';
const TABS = [['remote', 'Remote'], ['guide', 'Live Guide'], ['sports', 'Sports'], ['multiview', 'Multiview'], ['destinations', 'Sections']] as const;
const DESTINATIONS = [
  ['livetv', 'Live TV', 'Channels & Guide'], ['movies', 'Movies', 'VOD Cinema'], ['series', 'Series', 'TV Shows'],
  ['sports', 'Sports', 'Live & Upcoming'], ['stremio', 'Stremio', 'Addon Catalogs'], ['nuvio', 'Nuvio', 'Cloud Streams'],
  ['dvr', 'DVR', 'Recordings'], ['settings', 'Settings', 'Options & Setup'],
] as const;

function start() {
  document.addEventListener('dblclick', (event) => {
    if (!(event.target instanceof HTMLInputElement)) event.preventDefault();
  });
  document.addEventListener('gesturestart', (event) => event.preventDefault());
  const token = tokenOf(location.search);
  let connection: PhoneConnection | null = null;
  let nowPlayingName: string | null = null;
  let config = mergeConfig(readStored(CONFIG_KEY));

  const toastLine = el('div', { className: 'toast hidden', attrs: { role: 'status' } });
  let toastTimer: ReturnType<typeof setTimeout> | null = null;
  const pickBanner = el('div', { className: 'pick-banner hidden' });
  const ctx: PageContext = {
    send(message) {
      vibrate(12);
      connection?.send(message);
    },
    toast(message) {
      toastLine.textContent = message;
      toastLine.classList.remove('hidden');
      if (toastTimer !== null) clearTimeout(toastTimer);
      toastTimer = setTimeout(() => toastLine.classList.add('hidden'), 2_000);
    },
    showTab,
    pickSlot: null,
    endPicking() {
      ctx.pickSlot = null;
      pickingChanged();
    },
    tapChannel(channelId, name, categoryId) {
      if (ctx.pickSlot !== null) {
        const slot = ctx.pickSlot;
        ctx.send({ action: 'assignMultiview', slotIndex: slot, channelId });
        vibrate(20);
        ctx.toast(`Added to Slot ${slot}`);
        ctx.endPicking();
        return;
      }
      ctx.send(categoryId === undefined ? { action: 'playChannel', channelId } : { action: 'playChannel', channelId, categoryId });
      vibrate(25);
      ctx.toast(`Tuning to ${name || 'Channel'}`);
    },
  };

  const sheet = el('div', { className: 'sheet-back hidden' });
  let sheetOpenedAt = 0;
  const destinationCards = (close: boolean) => DESTINATIONS.map(([view, title, sub]) => el('button', {
    className: 'dest-card', attrs: { type: 'button', 'data-view': view },
    onClick: () => {
      ctx.send({ action: 'openView', view });
      if (close) sheet.classList.add('hidden');
    },
  }, [el('div', { className: 'dest-title', text: title }), el('div', { className: 'muted', text: sub })]));
  sheet.append(el('div', { className: 'sheet' }, [el('h3', { text: 'Jump to Destination' }), el('div', { className: 'dest-grid' }, destinationCards(true))]));
  sheet.addEventListener('click', (event) => {
    if (event.target === sheet && Date.now() - sheetOpenedAt > 250) sheet.classList.add('hidden');
  });
  const toggleDestinations = () => {
    if (sheet.classList.toggle('hidden')) return;
    sheetOpenedAt = Date.now();
    vibrate(10);
  };

  const remote = createRemoteTab(ctx, toggleDestinations);
  const guide = createGuideTab(ctx);
  const sports = createSportsTab(ctx);
  const multiview = createMultiviewTab(ctx, (slot) => {
    vibrate(15);
    ctx.pickSlot = slot;
    pickingChanged();
    showTab('guide');
  }, () => nowPlayingName);
  const sections = el('section', { className: 'pane', attrs: { 'data-tab': 'destinations' } }, [el('div', { className: 'dest-grid' }, destinationCards(false))]);
  function pickingChanged() {
    pickBanner.classList.toggle('hidden', ctx.pickSlot === null);
    pickBanner.replaceChildren(
      el('span', { text: `Sending to Slot ${ctx.pickSlot ?? ''} — tap a channel in the Guide or Sports` }),
      button('Cancel', () => ctx.endPicking(), 'btn small'),
    );
    guide.picking(ctx.pickSlot);
    multiview.render();
    sports.render();
  }

  // The type-into-field sheet for a field of the interface that asks for text.
  let fieldId: string | null = null;
  const fieldLabel = el('div', { className: 'sheet-label' });
  const fieldInput = el('input', { className: 'search-input', attrs: { type: 'text', 'aria-label': 'Text' } });
  const textSheet = el('div', { className: 'sheet-back hidden' });
  const typing = debounce(300, () => {
    if (fieldId !== null) ctx.send({ action: 'textInput', fieldId, text: fieldInput.value, commit: false });
  });
  const closeText = () => {
    typing.cancel();
    fieldId = null;
    textSheet.classList.add('hidden');
  };
  const commitText = () => {
    if (fieldId !== null) ctx.send({ action: 'textInput', fieldId, text: fieldInput.value, commit: true });
    closeText();
  };
  fieldInput.addEventListener('input', () => typing.schedule());
  fieldInput.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') commitText();
  });
  textSheet.append(el('div', { className: 'sheet' }, [fieldLabel, fieldInput, el('div', { className: 'seg-row' }, [
    button('Cancel', () => {
      if (fieldId !== null) ctx.send({ action: 'textInput', fieldId, text: '', cancel: true });
      closeText();
    }),
    button('OK', commitText, 'btn primary'),
  ])]));

  const badgeText = el('span', { text: 'Connecting...' });
  const badge = el('span', { className: 'status' }, [el('span', { className: 'dot' }), badgeText]);
  const logo = el('div', { className: 'np-logo' });
  const npName = el('div', { className: 'np-name' });
  const npTitle = el('div', { className: 'np-title' });
  const npFill = el('div', { className: 'fill' });
  const banner = el('div', { className: 'now-playing hidden' }, [logo, el('div', { className: 'np-text' }, [npName, npTitle, el('div', { className: 'progress' }, [npFill])]),
    button('⏯', () => ctx.send({ action: 'play_pause' }), 'btn round'), button('🔇', () => ctx.send({ action: 'toggle_mute' }), 'btn round')]);
  let bannerAllowed = true;
  let haveNowPlaying = false;
  const showNowPlaying = (value: unknown) => {
    haveNowPlaying = isObject(value);
    banner.classList.toggle('hidden', !haveNowPlaying || !bannerAllowed);
    nowPlayingName = isObject(value) ? text(value.name) || null : null;
    if (isObject(value)) {
      logo.replaceChildren(imageOr(text(value.logo), 'logo', () => el('div', { className: 'logo-tile', text: 'TV' })));
      npName.textContent = text(value.name, 'Live TV');
      const programme = isObject(value.current_program) ? value.current_program : null;
      npTitle.textContent = text(programme?.title, 'Live Broadcast');
      npFill.style.width = `${Math.max(0, Math.min(100, Number(programme?.progress_percent) || 0))}%`;
    }
    multiview.render();
  };

  const tabButtons = TABS.map(([id, label]) => {
    const node = button(label, () => showTab(id), 'tab');
    node.dataset.tab = id;
    return node;
  });
  const panes = [remote.pane, guide.pane, sports.pane, multiview.pane, sections];
  function showTab(id: string) {
    for (const pane of panes) pane.classList.toggle('hidden', pane.dataset.tab !== id);
    for (const node of tabButtons) node.classList.toggle('active', node.dataset.tab === id);
    if (id === 'guide') guide.opened();
    if (id === 'sports') sports.opened();
  }
  const highlight = (view: unknown) => {
    const name = text(view);
    for (const card of document.querySelectorAll<HTMLElement>('.dest-card')) {
      card.classList.toggle('active', card.dataset.view === name || (card.dataset.view === 'livetv' && name === 'guide'));
    }
    const tab = name === 'guide' || name === 'livetv' ? 'guide' : name === 'sports' ? 'sports' : null;
    for (const node of tabButtons) node.classList.toggle('marked', node.dataset.tab === tab);
  };

  const applyConfig = (value: unknown) => {
    config = mergeConfig(value);
    store(CONFIG_KEY, config);
    document.body.dataset.skin = text(config.skin, 'modern');
    document.body.dataset.buttonSize = text(config.layout.buttonSize as string, 'normal');
    document.body.dataset.middleSize = text(config.centerButtons.size, 'normal');
    remote.applyConfig(config);
    bannerAllowed = config.layout.showNowPlaying !== false;
    banner.classList.toggle('hidden', !haveNowPlaying || !bannerAllowed);
    settings.refresh(config);
    const enabled = Array.isArray(config.enabledTabs) ? config.enabledTabs : ['remote', 'guide', 'sports', 'multiview'];
    for (const node of tabButtons) node.classList.toggle('hidden', !enabled.includes(node.dataset.tab ?? ''));
  };

  const settings = createSettingsSheet(() => config, (changed) => {
    applyConfig(changed);
    ctx.send({ action: 'setRemoteConfig', config });
  });

  const pairing = el('div', { className: 'pairing hidden' }, [
    el('h1', { text: 'Pair with ZELMO' }),
    el('p', { text: 'Scan the QR code on your computer to connect this phone remote companion.' }),
    el('ol', {}, ['Open ZELMO on your computer', 'Go to Settings → Controllers', 'Enable Virtual Phone Remote', 'Scan the QR code with this phone']
      .map((step) => el('li', { text: step }))),
    button('Try Connecting Again', () => {
      pairing.classList.add('hidden');
      connection?.connect();
    }, 'btn primary'),
  ]);

  const handle = (m: Record<string, unknown>) => {
    switch (m.type) {
      case 'initialState':
        if ('phoneRemoteConfig' in m) applyConfig(m.phoneRemoteConfig);
        if (isObject(m.failoverSettings)) guide.failover(m.failoverSettings);
        if ('nowPlaying' in m) showNowPlaying(m.nowPlaying);
        if ('categoryTree' in m) guide.setTree(m.categoryTree);
        if ('multiview' in m) multiview.multiview(m.multiview);
        if ('activeView' in m) highlight(m.activeView);
        if ('volume' in m || 'muted' in m) remote.volume(m.volume, m.muted);
        if ('searchQuery' in m) remote.searchQuery(m.searchQuery);
        return;
      case 'remoteConfig': if ('config' in m) applyConfig(m.config); return;
      case 'failoverSettings': guide.failover(m); return;
      case 'volume': remote.volume(m.volume, m.muted); return;
      case 'view': highlight(m.view); return;
      case 'nowPlaying': showNowPlaying(m.nowPlaying); return;
    }
    if ('categoryTree' in m) return guide.setTree(m.categoryTree);
    if (m.type === 'guideData') guide.guideData(m);
    else if (m.type === 'sportsData') sports.sportsData(m);
    else if (m.type === 'multiview') multiview.multiview(m.multiview);
    else if (m.type === 'searchQuery') remote.searchQuery(m.query);
    else if (m.type === 'requestText' && typeof m.fieldId === 'string') {
      fieldId = m.fieldId;
      fieldLabel.textContent = text(m.label, 'Type your search');
      fieldInput.value = text(m.value);
      textSheet.classList.remove('hidden');
      fieldInput.focus();
    }
  };

  document.body.append(
    el('header', { className: 'top' }, [el('span', { className: 'brand', text: 'ZELMO' }), el('span', { className: 'pill', text: 'Remote' }), badge,
      button('⚙', () => settings.open(), 'btn small settings-button')]),
    banner, pickBanner, ...panes, el('nav', { className: 'tabs' }, tabButtons), sheet, textSheet, settings.node, toastLine, pairing,
  );
  applyConfig(config);
  showTab('remote');
  if (token === null) {
    pairing.classList.remove('hidden');
    return;
  }
  const onState = (state: ConnectionState) => {
    badge.classList.toggle('connected', state === 'connected');
    if (state === 'connected') {
      pairing.classList.add('hidden');
      badgeText.textContent = 'Connected';
    } else if (state === 'reconnecting') badgeText.textContent = 'Reconnecting...';
    else if (state === 'unpaired') pairing.classList.remove('hidden');
  };
  connection = new PhoneConnection({ address: socketAddress(location, token), onState, onMessage: handle });
  connection.connect();
}

start();
