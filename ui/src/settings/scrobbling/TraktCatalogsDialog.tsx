// Which Trakt rows a view shows and in what order: the catalogues and, once
// loaded, the user's lists, each with a switch; the enabled ones reordered
// by dragging their handle or by its arrow keys. Every change is saved at
// once and tells the views to read their Trakt rows again.
import { useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { useAddonsUI } from '../../addons';
import {
  catalogRows,
  catalogSettings,
  dropSlot,
  moveRow,
  scrobbleService,
  switchRow,
  VIEW_KEYS,
  type CatalogRow,
  type CatalogView,
  type TraktList,
} from '../../scrobble';
import { SettingSwitch } from '../security/SettingSwitch';
import './scrobbling.css';

export function TraktCatalogsDialog({ view, onClose }: { view: CatalogView; onClose(): void }) {
  const { t } = useTranslation();
  const keys = VIEW_KEYS[view];
  const enabledMap = useSettingsStore((s) => s[keys.enabled]);
  const order = useSettingsStore((s) => s[keys.order]);
  const beforeAddon = useSettingsStore((s) => s[keys.beforeAddon]);
  const enabledLists = useSettingsStore((s) => s[keys.lists]);
  const settings = catalogSettings(
    { [keys.enabled]: enabledMap, [keys.order]: order, [keys.beforeAddon]: beforeAddon, [keys.lists]: enabledLists },
    view,
  );
  const [lists, setLists] = useState<TraktList[]>([]);
  const [loading, setLoading] = useState(false);
  const [drag, setDrag] = useState<{ from: number; slot: number } | null>(null);
  const rowElements = useRef<(HTMLDivElement | null)[]>([]);
  const rows = catalogRows(settings, lists);

  const save = (patch: Record<string, unknown>) => {
    scrobbleService.saveSettings(patch);
    useAddonsUI.getState().setTraktCatalogRefreshToken(Date.now());
  };

  const loadLists = async () => {
    setLoading(true);
    try {
      setLists(await scrobbleService.fetchTraktLists());
    } finally {
      setLoading(false);
    }
  };

  const slotAt = (pointerY: number) =>
    dropSlot(
      rows.enabled.map((_, index) => {
        const box = rowElements.current[index]?.getBoundingClientRect();
        return box === undefined ? 0 : box.top + box.height / 2;
      }),
      pointerY,
    );

  const handleProps = (index: number, row: CatalogRow) => ({
    onPointerDown: (event: PointerEvent<HTMLButtonElement>) => {
      if (event.button !== 0) return;
      event.currentTarget.setPointerCapture?.(event.pointerId);
      setDrag({ from: index, slot: index });
    },
    onPointerMove: (event: PointerEvent<HTMLButtonElement>) => {
      if (drag !== null) setDrag({ from: drag.from, slot: slotAt(event.clientY) });
    },
    onPointerUp: (event: PointerEvent<HTMLButtonElement>) => {
      if (drag === null) return;
      const slot = slotAt(event.clientY);
      setDrag(null);
      if (slot !== drag.from && slot !== drag.from + 1) save(moveRow(view, rows.enabled, drag.from, slot));
    },
    onPointerCancel: () => setDrag(null),
    onKeyDown: (event: KeyboardEvent<HTMLButtonElement>) => {
      const slot = event.key === 'ArrowUp' ? index - 1 : event.key === 'ArrowDown' ? index + 2 : null;
      if (slot === null) return;
      event.preventDefault();
      if (slot < 0 || slot > rows.enabled.length) return;
      save(moveRow(view, rows.enabled, index, slot));
      // The handle keeps the focus as its row moves.
      const target = event.key === 'ArrowUp' ? index - 1 : index + 1;
      requestAnimationFrame(() => rowElements.current[target]?.querySelector('button')?.focus());
    },
    'aria-label': t('settings:traktCatalogs.moveRow', { name: row.label }),
  });

  const rowSwitch = (row: CatalogRow) => (
    <SettingSwitch
      label={row.label}
      hint={row.description ?? t('settings:traktCatalogs.yourCustomList')}
      checked={row.enabled}
      onChange={(on) => save(switchRow(view, settings, row, on))}
    />
  );

  return (
    <Dialog
      title={view === 'strem' ? t('settings:traktCatalogs.stremTitle') : t('settings:traktCatalogs.nuvioTitle')}
      onClose={onClose}
      className="trakt-catalogs-dialog"
      backdrop
    >
      <div className="trakt-catalogs-body">
        <p className="scrobble-text">{view === 'strem' ? t('settings:traktCatalogs.stremSub') : t('settings:traktCatalogs.nuvioSub')}</p>
        <SettingSwitch
          label={t('settings:traktCatalogs.showBeforeAddon')}
          hint={t('settings:traktCatalogs.showBeforeAddonSub')}
          checked={settings.beforeAddon}
          onChange={(on) => save({ [keys.beforeAddon]: on })}
        />
        <section className="trakt-catalogs-section" aria-labelledby="trakt-catalogs-enabled">
          <h4 className="trakt-catalogs-heading" id="trakt-catalogs-enabled">
            {t('settings:traktCatalogs.enabledCatalogs')}{' '}
            <span className="trakt-catalogs-hint">({t('settings:traktCatalogs.dragReorder')})</span>
          </h4>
          {rows.enabled.map((row, index) => (
            <div
              key={row.key}
              ref={(element) => {
                rowElements.current[index] = element;
              }}
              className={[
                'trakt-catalog-row',
                drag?.from === index ? 'trakt-catalog-row--dragging' : '',
                drag !== null && drag.slot === index && drag.slot !== drag.from ? 'trakt-catalog-row--drop-before' : '',
                drag !== null && index === rows.enabled.length - 1 && drag.slot === rows.enabled.length ? 'trakt-catalog-row--drop-after' : '',
              ]
                .filter(Boolean)
                .join(' ')}
              data-key={row.key}
            >
              <button type="button" className="trakt-catalog-handle" {...handleProps(index, row)}>
                ⋮⋮
              </button>
              {rowSwitch(row)}
            </div>
          ))}
        </section>
        <section className="trakt-catalogs-section" aria-labelledby="trakt-catalogs-disabled">
          <h4 className="trakt-catalogs-heading" id="trakt-catalogs-disabled">
            {t('settings:traktCatalogs.disabledCatalogs')}
          </h4>
          {rows.disabled.map((row) => (
            <div key={row.key} className="trakt-catalog-row trakt-catalog-row--off" data-key={row.key}>
              {rowSwitch(row)}
            </div>
          ))}
        </section>
        <div className="trakt-catalogs-lists">
          <button type="button" className="modal-btn" disabled={loading} aria-busy={loading} onClick={() => void loadLists()}>
            {loading ? t('common:loading') : t('settings:traktCatalogs.loadMyLists')}
          </button>
          {lists.length === 0 && <p className="trakt-catalogs-hint">{t('settings:traktCatalogs.loadListsHint')}</p>}
        </div>
      </div>
      <div className="modal-footer trakt-catalogs-footer">
        <button type="button" className="modal-btn modal-btn-primary" onClick={onClose}>
          {t('common:done')}
        </button>
      </div>
    </Dialog>
  );
}
