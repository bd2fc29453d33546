// "Button Combinations": hold a shoulder button (the modifier) and press a
// face or d-pad button. One tab per modifier; the key of a chord is the
// modifier, "+" and the button, which is how the controller input looks it up.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { defaultControllerChords } from '../../../common/settings/defaults';
import { ActionChoice } from './ActionChoice';
import { MapSection } from './MapSection';
import { CHORD_BUTTONS, CHORD_MODIFIERS, chordKey, effectiveChords, type ChordModifier } from './padMaps';

interface ButtonChordsProps {
  stored: unknown;
  onChange(next: Record<string, string>): void;
}

export function ButtonChords({ stored, onChange }: ButtonChordsProps) {
  const { t } = useTranslation();
  const [modifier, setModifier] = useState<ChordModifier>('left_bumper');
  const chords = effectiveChords(stored);
  const modifierName = (id: ChordModifier) => t(`settings:controllers.chords.modifiers.${id}`);
  // Arrow keys walk the modifier tabs, as in any tab list.
  const step = (delta: number) => {
    const next = CHORD_MODIFIERS[(CHORD_MODIFIERS.indexOf(modifier) + delta + CHORD_MODIFIERS.length) % CHORD_MODIFIERS.length];
    setModifier(next);
    document.getElementById(`controllers-chord-tab-${next}`)?.focus();
  };
  return (
    <MapSection
      id="controllers-chords-title"
      title={t('settings:controllers.chords.title')}
      description={t('settings:controllers.chords.description')}
      resetLabel={t('settings:controllers.chords.reset')}
      onReset={() => onChange(defaultControllerChords())}
    >
      <div className="controllers-pills" role="tablist" aria-label={t('settings:controllers.chords.title')}>
        {CHORD_MODIFIERS.map((id) => (
          <button
            key={id}
            id={`controllers-chord-tab-${id}`}
            type="button"
            role="tab"
            aria-selected={modifier === id}
            tabIndex={modifier === id ? 0 : -1}
            className={modifier === id ? 'controllers-pill controllers-pill--on' : 'controllers-pill'}
            onClick={() => setModifier(id)}
            onKeyDown={(event) => {
              if (event.key === 'ArrowRight' || event.key === 'ArrowLeft') {
                event.preventDefault();
                step(event.key === 'ArrowRight' ? 1 : -1);
              }
            }}
          >
            {modifierName(id)}
          </button>
        ))}
      </div>
      <div className="controllers-card-grid" role="tabpanel" aria-labelledby={`controllers-chord-tab-${modifier}`}>
        {CHORD_BUTTONS.map((button) => {
          const key = chordKey(modifier, button);
          const name = `${modifierName(modifier)} + ${t(`settings:controllers.mapping.buttons.${button}`)}`;
          return (
            <label key={key} className="controllers-card" data-chord={key}>
              <strong>{name}</strong>
              <ActionChoice label={name} action={chords[key]} onChange={(action) => onChange({ ...chords, [key]: action })} />
            </label>
          );
        })}
      </div>
    </MapSection>
  );
}
