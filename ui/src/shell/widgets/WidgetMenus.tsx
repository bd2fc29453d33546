// The two places that pin and unpin widgets — the menu of a right click on the
// video and the home panel — and the picker of a custom group to pin. Both
// list the active widgets with a remove button, then what can be added.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { useDbQuery } from '../../data/useDbQuery';
import { listCustomGroups, placeMenu, type CustomGroup, type MenuPoint } from '../../live';
import { useSportsWidgetSettings } from '../../sports';
import {
  pinCustomGroup,
  RECENT_WIDGET_COUNT,
  setFixedWidget,
  unpinCustomGroup,
  useWidgetChoices,
  type FixedWidget,
} from './widgetChoices';

/** The texts of one of the two places; the menu's are short, the panel's title-cased. */
interface ChoiceTexts {
  active: string;
  add: string;
  recent: string;
  recentAdd: string;
  favorites: string;
  whatsNext: string;
  customGroup: string;
  customGroupAdd: string;
  stopRecent: string;
  stopFavorites: string;
  stopWhatsNext: string;
  stopCustomGroup: string;
  liveSports(mode: 'autohide' | 'persistent'): string;
  liveSportsAutohide: string;
  liveSportsPersistent: string;
  stopLiveSports: string;
  liveSidebar: string;
  stopLiveSidebar: string;
}

/** The live-sports widgets read the same in the menu and the panel. */
function useSportsTexts(): Pick<ChoiceTexts, 'liveSports' | 'liveSportsAutohide' | 'liveSportsPersistent' | 'stopLiveSports' | 'liveSidebar' | 'stopLiveSidebar'> {
  const { t } = useTranslation();
  return {
    liveSports: (mode) => t('widgets:liveSports', { mode: mode === 'autohide' ? t('widgets:autohide') : t('widgets:persistent') }),
    liveSportsAutohide: t('widgets:liveSportsAutohide'),
    liveSportsPersistent: t('widgets:liveSportsPersistent'),
    stopLiveSports: t('widgets:stopLiveSports'),
    liveSidebar: t('widgets:sportsLiveSidebar', { defaultValue: 'Live Game Sidebar' }),
    stopLiveSidebar: t('widgets:stopSportsLiveSidebar', { defaultValue: 'Remove Live Game Sidebar' }),
  };
}

function useMenuTexts(): ChoiceTexts {
  const { t } = useTranslation();
  const recent = t('widgets:menu.recentChannels', { count: RECENT_WIDGET_COUNT });
  const sports = useSportsTexts();
  return {
    ...sports,
    active: t('widgets:menu.activeWidgets'),
    add: t('widgets:menu.addWidget'),
    recent,
    recentAdd: recent,
    favorites: t('widgets:menu.favorites'),
    whatsNext: t('widgets:menu.whatsNext'),
    customGroup: t('widgets:menu.customGroup'),
    customGroupAdd: t('widgets:menu.customGroupEllipsis'),
    stopRecent: t('widgets:menu.stopRecentChannels'),
    stopFavorites: t('widgets:menu.stopFavorites'),
    stopWhatsNext: t('widgets:menu.stopWhatsNext'),
    stopCustomGroup: t('widgets:menu.stopCustomGroup'),
  };
}

function usePanelTexts(): ChoiceTexts {
  const { t } = useTranslation();
  const sports = useSportsTexts();
  return {
    ...sports,
    active: t('widgets:activeWidgets'),
    add: t('widgets:addWidget'),
    recent: t('widgets:recentChannels'),
    recentAdd: t('widgets:recentChannels'),
    favorites: t('widgets:favorites'),
    whatsNext: t('widgets:whatsNext'),
    customGroup: t('widgets:customGroup'),
    customGroupAdd: t('widgets:customGroupEllipsis'),
    stopRecent: t('widgets:stopRecentChannels'),
    stopFavorites: t('widgets:stopFavorites'),
    stopWhatsNext: t('widgets:stopWhatsNext'),
    stopCustomGroup: t('widgets:stopCustomGroup'),
  };
}

interface ChoiceListProps {
  texts: ChoiceTexts;
  /** After a choice (the menu closes). */
  onChosen?(): void;
  onPickGroup(): void;
}

function ChoiceList({ texts, onChosen, onPickGroup }: ChoiceListProps) {
  const choices = useWidgetChoices();
  const tickerMode = useSportsWidgetSettings((s) => s.tickerMode);
  const sidebarEnabled = useSportsWidgetSettings((s) => s.sidebarEnabled);
  const { setTickerMode, setSidebarEnabled } = useSportsWidgetSettings.getState();
  const groups = useDbQuery(() => listCustomGroups(), [], [], 0, 'custom_groups') ?? [];
  const done = (action: () => void) => () => {
    action();
    onChosen?.();
  };
  const fixed: { widget: FixedWidget; on: boolean; label: string; addLabel: string; stop: string }[] = [
    { widget: 'recent', on: choices.recent, label: texts.recent, addLabel: texts.recentAdd, stop: texts.stopRecent },
    { widget: 'favorites', on: choices.favorites, label: texts.favorites, addLabel: texts.favorites, stop: texts.stopFavorites },
    { widget: 'whats-next', on: choices.whatsNext, label: texts.whatsNext, addLabel: texts.whatsNext, stop: texts.stopWhatsNext },
  ];
  const groupName = (id: string) => groups.find((group) => group.group_id === id)?.name;
  const sports = [
    ...(tickerMode === null ? [] : [{ key: 'live-sports', label: texts.liveSports(tickerMode), stop: texts.stopLiveSports, remove: () => setTickerMode(null) }]),
    ...(sidebarEnabled ? [{ key: 'live-sidebar', label: texts.liveSidebar, stop: texts.stopLiveSidebar, remove: () => setSidebarEnabled(false) }] : []),
  ];
  const addableSports = [
    { key: 'autohide', shown: tickerMode !== 'autohide', label: texts.liveSportsAutohide, add: () => setTickerMode('autohide') },
    { key: 'persistent', shown: tickerMode !== 'persistent', label: texts.liveSportsPersistent, add: () => setTickerMode('persistent') },
    { key: 'sidebar', shown: !sidebarEnabled, label: texts.liveSidebar, add: () => setSidebarEnabled(true) },
  ].filter((entry) => entry.shown);
  const active = [
    ...sports,
    ...fixed.filter((entry) => entry.on).map((entry) => ({ key: entry.widget, label: entry.label, stop: entry.stop, remove: () => setFixedWidget(entry.widget, false) })),
    ...choices.customGroupIds.map((id) => ({
      key: `custom-${id}`,
      label: groupName(id) === undefined ? texts.customGroup : `${texts.customGroup}: ${groupName(id)}`,
      stop: texts.stopCustomGroup,
      remove: () => unpinCustomGroup(id),
    })),
  ];
  return (
    <div className="widget-choices">
      {active.length > 0 && (
        <div className="widget-choices-section" role="group" aria-label={texts.active}>
          <div className="widget-choices-heading">{texts.active}</div>
          {active.map((entry) => (
            <div key={entry.key} className="widget-choice active">
              <span className="widget-choice-label">{entry.label}</span>
              <button type="button" className="widget-choice-remove" title={entry.stop} aria-label={entry.stop} onClick={done(entry.remove)}>
                ✕
              </button>
            </div>
          ))}
        </div>
      )}
      <div className="widget-choices-section" role="group" aria-label={texts.add}>
        <div className="widget-choices-heading">{texts.add}</div>
        {addableSports.map((entry) => (
          <button key={entry.key} type="button" role="menuitem" className="widget-choice" onClick={done(entry.add)}>
            {entry.label}
          </button>
        ))}
        {fixed
          .filter((entry) => !entry.on)
          .map((entry) => (
            <button key={entry.widget} type="button" role="menuitem" className="widget-choice" onClick={done(() => setFixedWidget(entry.widget, true))}>
              {entry.addLabel}
            </button>
          ))}
        <button type="button" role="menuitem" className="widget-choice" onClick={done(onPickGroup)}>
          {texts.customGroupAdd}
        </button>
      </div>
    </div>
  );
}

/** The menu of a right click on the video: at the pointer, kept inside the window. */
export function VideoWidgetMenu({ position, onClose, onPickGroup }: { position: MenuPoint; onClose(): void; onPickGroup(): void }) {
  const texts = useMenuTexts();
  const menu = useRef<HTMLDivElement>(null);
  const [placed, setPlaced] = useState<MenuPoint | null>(null);
  const close = useRef(onClose);
  close.current = onClose;
  useLayoutEffect(() => {
    const box = menu.current?.getBoundingClientRect();
    if (box === undefined) return;
    setPlaced(placeMenu(position, { width: box.width, height: box.height }, { width: window.innerWidth, height: window.innerHeight }));
  }, [position]);
  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (!menu.current?.contains(event.target as Node)) close.current();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      // Taken here: the page's own Escape leaves it to the menu.
      event.preventDefault();
      close.current();
    };
    document.addEventListener('mousedown', onPress, true);
    window.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('keydown', onKey, true);
    };
  }, []);
  useEffect(() => {
    if (placed !== null) menu.current?.querySelector<HTMLElement>('button')?.focus();
  }, [placed]);
  return (
    <div
      ref={menu}
      role="menu"
      className="widget-menu"
      style={{ left: placed?.x ?? position.x, top: placed?.y ?? position.y, visibility: placed === null ? 'hidden' : 'visible' }}
      onContextMenu={(event) => event.preventDefault()}
    >
      <ChoiceList texts={texts} onChosen={onClose} onPickGroup={onPickGroup} />
    </div>
  );
}

/** The panel of the home screen. */
export function HomeWidgetPanel({ onPickGroup, v3 }: { onPickGroup(): void; v3: boolean }) {
  const texts = usePanelTexts();
  return (
    <div className={['home-widget-panel', v3 ? 'v3' : ''].filter(Boolean).join(' ')}>
      <ChoiceList texts={texts} onPickGroup={onPickGroup} />
    </div>
  );
}

function PickerRow({ group, pinned, onPinned }: { group: CustomGroup; pinned: boolean; onPinned(): void }) {
  const { t } = useTranslation();
  return (
    <li className="custom-group-picker-row">
      <span className="custom-group-picker-name">{group.name}</span>
      {pinned ? (
        <>
          <span className="custom-group-picker-badge">{t('widgets:picker.active')}</span>
          <button type="button" className="custom-group-picker-button" onClick={() => unpinCustomGroup(group.group_id)}>
            {t('widgets:picker.remove')}
          </button>
        </>
      ) : (
        <button
          type="button"
          className="custom-group-picker-button primary"
          onClick={() => {
            pinCustomGroup(group.group_id);
            onPinned();
          }}
        >
          {t('widgets:picker.add')}
        </button>
      )}
    </li>
  );
}

/** Picks a custom group to pin; a pinned one can be unpinned here too. */
export function CustomGroupPicker({ onClose }: { onClose(): void }) {
  const { t } = useTranslation();
  const choices = useWidgetChoices();
  const groups = useDbQuery(() => listCustomGroups(), [], undefined, 0, 'custom_groups');
  return (
    <Dialog title={t('widgets:picker.title')} onClose={onClose} backdrop className="custom-group-picker">
      <p className="custom-group-picker-intro">{t('widgets:picker.intro')}</p>
      {groups !== undefined && groups.length === 0 ? (
        <div className="custom-group-picker-empty">
          <p>{t('widgets:picker.empty')}</p>
          <p>{t('widgets:picker.emptyHint')}</p>
        </div>
      ) : (
        <ul className="custom-group-picker-list">
          {(groups ?? []).map((group) => (
            <PickerRow key={group.group_id} group={group} pinned={choices.customGroupIds.includes(group.group_id)} onPinned={onClose} />
          ))}
        </ul>
      )}
    </Dialog>
  );
}
