// "Send to screen": while a multiview layout shows, a channel chosen from a
// live-sports widget asks whether it plays in the main player or in one of
// the layout's viewers.
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import type { Channel } from '../../live';
import { focusElement } from '../../spatial';
import { pickerScreens } from './widgetRules';

export interface PickerSlot {
  id: number;
  active: boolean;
  channelName: string | null;
}

export interface MultiviewTargetPickerProps {
  channel: Channel | null;
  /** The multiview layout: main, pip, sbs, 2x2 or bigbottom. */
  layout: string;
  slots: readonly PickerSlot[];
  mainChannelName: string | null;
  onPlayMain(channel: Channel): void;
  onSendToSlot(slot: number, channel: Channel): void;
  onClose(): void;
}

export function MultiviewTargetPicker({ channel, layout, slots, mainChannelName, onPlayMain, onSendToSlot, onClose }: MultiviewTargetPickerProps) {
  const { t } = useTranslation();
  if (channel === null) return null;
  const withName = (label: string, name: string | null | undefined) => (name ? `${label} — ${name}` : label);
  return (
    <Dialog
      title={t('sports:sendToScreen')}
      onClose={onClose}
      className="multiview-target-picker"
      backdrop
      onOpenAutoFocus={(event) => {
        // A remote or controller user starts on the first screen, not on the close button.
        event.preventDefault();
        const first = document.querySelector<HTMLElement>('.multiview-target-picker .mtp-target');
        if (first !== null && document.body.classList.contains('tv-nav-active')) focusElement(first);
      }}
    >
      <p className="mtp-channel">{channel.alias || channel.name}</p>
      <div className="mtp-targets">
        <button type="button" className="mtp-target" onClick={() => onPlayMain(channel)}>
          <span className="mtp-num">1</span>
          <span className="mtp-label">{withName(t('player:mainPlayer'), mainChannelName)}</span>
        </button>
        {pickerScreens(layout).map((id) => {
          const slot = slots.find((entry) => entry.id === id);
          return (
            <button key={id} type="button" className="mtp-target" onClick={() => onSendToSlot(id, channel)}>
              <span className="mtp-num">{id}</span>
              <span className="mtp-label">{withName(t('sports:screenNum', { num: id }), slot?.active ? slot.channelName : null)}</span>
            </button>
          );
        })}
      </div>
    </Dialog>
  );
}
