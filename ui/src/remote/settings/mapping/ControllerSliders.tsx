// The stick dead zone and the d-pad's hold-repeat timing. A slider sends many
// values while dragged; the overlay writes these keys once the drag settles.
import { useTranslation } from 'react-i18next';

interface SliderSpec {
  key: 'controllerDeadzone' | 'controllerRepeatDelayMs' | 'controllerRepeatIntervalMs';
  min: number;
  max: number;
  step: number;
  fallback: number;
}

export const CONTROLLER_SLIDERS: readonly SliderSpec[] = [
  { key: 'controllerDeadzone', min: 0.1, max: 0.8, step: 0.05, fallback: 0.45 },
  { key: 'controllerRepeatDelayMs', min: 100, max: 1000, step: 25, fallback: 350 },
  { key: 'controllerRepeatIntervalMs', min: 40, max: 500, step: 10, fallback: 220 },
];

interface ControllerSlidersProps {
  values: Record<string, unknown>;
  onChange(key: SliderSpec['key'], value: number): void;
}

export function ControllerSliders({ values, onChange }: ControllerSlidersProps) {
  const { t } = useTranslation();
  const read = (spec: SliderSpec) => {
    const value = values[spec.key];
    return typeof value === 'number' && Number.isFinite(value) ? Math.min(spec.max, Math.max(spec.min, value)) : spec.fallback;
  };
  const [deadzone, delay, interval] = CONTROLLER_SLIDERS.map(read);
  const percent = Math.round(deadzone * 100);
  const texts: Record<SliderSpec['key'], { label: string; hint: string; shown: string }> = {
    controllerDeadzone: {
      label: t('settings:controllers.deadzoneLabel', { percent }),
      hint: t('settings:controllers.deadzoneHint'),
      shown: `${percent}%`,
    },
    controllerRepeatDelayMs: {
      label: t('settings:controllers.repeatDelayLabel', { ms: delay }),
      hint: t('settings:controllers.repeatDelayHint'),
      shown: `${delay} ms`,
    },
    controllerRepeatIntervalMs: {
      label: t('settings:controllers.repeatSpeedLabel'),
      hint: t('settings:controllers.repeatSpeedHint'),
      shown: `${interval} ms`,
    },
  };
  return (
    <div className="controllers-sliders">
      {CONTROLLER_SLIDERS.map((spec) => {
        const text = texts[spec.key];
        return (
          <label key={spec.key} className="controllers-slider">
            <span className="controllers-switch-text">
              <strong>{text.label}</strong>
              <small>{text.hint}</small>
            </span>
            <span className="controllers-slider-row">
              <input
                type="range"
                aria-label={text.label}
                min={spec.min}
                max={spec.max}
                step={spec.step}
                value={read(spec)}
                onChange={(event) => {
                  // Range steps of 0.05 come back as 0.30000000000000004; keep two places.
                  const value = Number(event.target.value);
                  onChange(spec.key, spec.step < 1 ? Math.round(value * 100) / 100 : Math.round(value));
                }}
              />
              <output>{text.shown}</output>
            </span>
          </label>
        );
      })}
    </div>
  );
}
