// "Live Interactive Preview": the phone remote as a phone shows it with the
// record being edited, in the chosen skin. Its words are the companion page's
// own (English only, like the page).
import { useTranslation } from 'react-i18next';
import type { CSSProperties } from 'react';
import type { PhoneRemoteButton, PhoneRemoteConfig } from '../../../common/settings/defaults';
import { PAGE_TEXTS, SKINS, TABS, shortLabelOf } from '../../presets';
import { CORNERS } from '../../remoteConfig';

const CORNER_FALLBACK: Record<string, string> = { topLeft: 'Open', topRight: 'Screen', bottomLeft: '-10s', bottomRight: '+10s' };
const CENTER_FALLBACK: Record<string, string> = { top: 'Back', bottom: 'Play' };

/** What a button shows: its own caption, else its action's short label, else the slot's usual word; "—" while off. */
export function mockCaption(button: PhoneRemoteButton | undefined, fallback: string): string {
  if (button?.enabled === false) return PAGE_TEXTS.off;
  return button?.customLabel || (button ? shortLabelOf(button.action) : undefined) || fallback;
}

export function PhoneMockup({ config }: { config: PhoneRemoteConfig }) {
  const { t } = useTranslation();
  const skin = SKINS.find((s) => s.id === config.skin) ?? SKINS[0];
  const shown = (name: string) => config.layout[name] !== false;
  const quick = config.quickActions.map((id) => shortLabelOf(String(id))).filter((label): label is string => label !== undefined);
  const style = { background: skin.background, '--mock-accent': skin.accent, '--mock-secondary': skin.secondary } as CSSProperties;
  return (
    <figure className="phone-mockup-pane">
      <figcaption>{t('settings:controllers.remoteCustomizer.previewBadge')}</figcaption>
      <div className="phone-mockup" style={style} data-skin={skin.id} aria-hidden="true">
        <div className="phone-mockup-head">
          <strong>{PAGE_TEXTS.brand}</strong>
          <span>{PAGE_TEXTS.live}</span>
        </div>
        {shown('showNowPlaying') && (
          <div className="phone-mockup-playing">
            <strong>{PAGE_TEXTS.nowPlayingChannel}</strong>
            <small>{PAGE_TEXTS.nowPlayingTitle}</small>
          </div>
        )}
        <div className="phone-mockup-dial">
          {CORNERS.map((corner) => (
            <span key={corner} className={`phone-mockup-corner phone-mockup-corner--${corner}`} data-corner={corner}>
              {mockCaption(config.cornerButtons[corner], CORNER_FALLBACK[corner])}
            </span>
          ))}
          <span className="phone-mockup-ok">{PAGE_TEXTS.ok}</span>
        </div>
        <div className="phone-mockup-row">
          {shown('showVolumeRocker') && (
            <span className="phone-mockup-pillar">
              <span>+</span>
              <span>🔇</span>
              <span>-</span>
            </span>
          )}
          {shown('showCenterStack') && (
            <span className={`phone-mockup-stack phone-mockup-stack--${String(config.centerButtons.size)}`}>
              {(['top', 'bottom'] as const).map((slot) => (
                <span key={slot} data-center={slot}>
                  {mockCaption(config.centerButtons[slot], CENTER_FALLBACK[slot])}
                </span>
              ))}
            </span>
          )}
          {shown('showChannelRocker') && (
            <span className="phone-mockup-pillar">
              <span>▲</span>
              <span>{PAGE_TEXTS.channel}</span>
              <span>▼</span>
            </span>
          )}
        </div>
        {shown('showQuickActions') && quick.length > 0 && (
          <div className="phone-mockup-quick">
            {quick.map((label) => (
              <span key={label}>{label}</span>
            ))}
          </div>
        )}
        <div className="phone-mockup-tabs">
          {TABS.filter((tab) => config.enabledTabs.includes(tab.id)).map((tab) => (
            <span key={tab.id} className={tab.id === config.layout.defaultTab ? 'phone-mockup-tab phone-mockup-tab--default' : 'phone-mockup-tab'}>
              {tab.label}
            </span>
          ))}
        </div>
      </div>
    </figure>
  );
}
