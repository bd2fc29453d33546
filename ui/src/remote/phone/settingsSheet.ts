// The companion page's "Remote Settings" sheet: skin, button sizing and the
// height of the middle stack. Each change applies the whole layout on the
// phone and sends it to the interface, which keeps it for every phone.
import type { PhoneRemoteConfig } from '../protocol';
import { el } from './dom';

const SKINS = [['modern', 'Modern'], ['oled', 'OLED'], ['cyberpunk', 'Cyber'], ['midnight', 'Midnight'], ['sunset', 'Sunset'], ['forest', 'Emerald'], ['crimson', 'Crimson'], ['retro', 'Arcade']] as const;
const BUTTON_SIZES = [['compact', 'Compact'], ['normal', 'Normal'], ['large', 'Large']] as const;
const MIDDLE_SIZES = [...BUTTON_SIZES, ['expanded', 'Expanded']] as const;

export function createSettingsSheet(current: () => PhoneRemoteConfig, change: (config: PhoneRemoteConfig) => void) {
  const choices = (options: readonly (readonly [string, string])[], pick: (config: PhoneRemoteConfig, id: string) => PhoneRemoteConfig) => {
    const row = el('div', { className: 'seg-row' });
    const buttons = options.map(([id, label]) => {
      const node = el('button', { className: 'btn seg', text: label, attrs: { type: 'button', 'data-choice': id }, onClick: () => change(pick(structuredClone(current()), id)) });
      row.append(node);
      return node;
    });
    return { row, mark: (id: string) => buttons.forEach((node) => node.classList.toggle('active', node.dataset.choice === id)) };
  };
  const skins = choices(SKINS, (config, id) => ({ ...config, skin: id }));
  const sizes = choices(BUTTON_SIZES, (config, id) => ({ ...config, layout: { ...config.layout, buttonSize: id } }));
  const middles = choices(MIDDLE_SIZES, (config, id) => ({ ...config, centerButtons: { ...config.centerButtons, size: id } }));
  const back = el('div', { className: 'sheet-back hidden' });
  const close = () => back.classList.add('hidden');
  back.addEventListener('click', (event) => {
    if (event.target === back) close();
  });
  back.append(el('div', { className: 'sheet' }, [
    el('div', { className: 'sheet-handle', attrs: { role: 'button', 'aria-label': 'Close' }, onClick: close }),
    el('div', { className: 'pane-head' }, [el('h2', { text: 'Remote Settings' }), el('button', { className: 'btn small', text: '✕', attrs: { type: 'button', 'aria-label': 'Close settings' }, onClick: close })]),
    el('h3', { text: 'Theme & Skin' }), skins.row,
    el('h3', { text: 'Button Sizing' }), el('div', { className: 'muted', text: 'Overall remote scaling' }), sizes.row,
    el('h3', { text: 'Middle Buttons Size' }), el('div', { className: 'muted', text: 'Height of Back / Play stack' }), middles.row,
  ]));
  return {
    node: back,
    open: () => back.classList.remove('hidden'),
    /** Marks the layout in force. */
    refresh(config: PhoneRemoteConfig) {
      skins.mark(String(config.skin ?? 'modern'));
      sizes.mark(String(config.layout?.buttonSize ?? 'normal'));
      middles.mark(String(config.centerButtons?.size ?? 'normal'));
    },
  };
}
