// The live pad drawing: every button lights while pressed and the sticks move
// with the pad's own. The Xbox and PlayStation drawings differ in body, labels
// and where the d-pad, the sticks and the guide button sit.
import { useTranslation } from 'react-i18next';
import { useLivePad, type PadLayout, type StickPosition } from './livePad';

const STICK_TRAVEL = 12;
const STICK_ACTIVE = 0.12;

interface Spot {
  x: number;
  y: number;
}
interface Drawing {
  body: string;
  labels: Record<'south' | 'east' | 'west' | 'north' | 'left_bumper' | 'right_bumper' | 'left_trigger' | 'right_trigger', string>;
  dpad: Spot;
  face: Spot;
  leftStick: Spot;
  rightStick: Spot;
  guide: Spot;
  select: Spot;
  start: Spot;
  touchpad: { x: number; y: number; w: number; h: number };
}

const DRAWINGS: Record<PadLayout, Drawing> = {
  xbox: {
    body: 'M70 52 Q160 36 250 52 Q296 60 306 130 Q314 186 282 190 Q258 192 236 158 L84 158 Q62 192 38 190 Q6 186 14 130 Q24 60 70 52 Z',
    labels: { south: 'A', east: 'B', west: 'X', north: 'Y', left_bumper: 'LB', right_bumper: 'RB', left_trigger: 'LT', right_trigger: 'RT' },
    leftStick: { x: 88, y: 92 },
    dpad: { x: 122, y: 136 },
    rightStick: { x: 198, y: 136 },
    face: { x: 236, y: 92 },
    guide: { x: 160, y: 70 },
    select: { x: 140, y: 96 },
    start: { x: 180, y: 96 },
    touchpad: { x: 152, y: 110, w: 16, h: 8 },
  },
  playstation: {
    body: 'M64 54 L256 54 Q296 58 306 126 Q314 190 284 192 Q262 194 240 150 L80 150 Q58 194 36 192 Q6 190 14 126 Q24 58 64 54 Z',
    labels: { south: '✕', east: '●', west: '■', north: '▲', left_bumper: 'L1', right_bumper: 'R1', left_trigger: 'L2', right_trigger: 'R2' },
    dpad: { x: 78, y: 96 },
    leftStick: { x: 122, y: 132 },
    rightStick: { x: 198, y: 132 },
    face: { x: 242, y: 96 },
    guide: { x: 160, y: 134 },
    select: { x: 104, y: 66 },
    start: { x: 216, y: 66 },
    touchpad: { x: 124, y: 58, w: 72, h: 40 },
  },
};

interface PadPreviewProps {
  layout: PadLayout;
  onLayoutChange?(layout: PadLayout): void;
  /** A button drawn lit whatever the pad does: the wizard's current step. */
  highlight?: string;
}

export function PadPreview({ layout, onLayoutChange, highlight }: PadPreviewProps) {
  const { t } = useTranslation();
  const { lit, sticks } = useLivePad();
  const drawing = DRAWINGS[layout];
  const on = (id: string) => lit.has(id) || highlight === id;
  const part = (id: string) => ({ 'data-button': id, className: on(id) ? 'pad-part pad-part--lit' : 'pad-part' });
  const round = (id: keyof Drawing['labels'], spot: Spot) => (
    <g {...part(id)}>
      <circle cx={spot.x} cy={spot.y} r={9} />
      <text x={spot.x} y={spot.y + 3.5} textAnchor="middle">
        {drawing.labels[id]}
      </text>
    </g>
  );
  const shoulder = (id: keyof Drawing['labels'], x: number, y: number, h: number) => (
    <g {...part(id)}>
      <rect x={x} y={y} width={56} height={h} rx={5} />
      <text x={x + 28} y={y + h / 2 + 3.5} textAnchor="middle">
        {drawing.labels[id]}
      </text>
    </g>
  );
  const stick = (side: 'left' | 'right', spot: Spot, position: StickPosition) => {
    const id = `${side}_stick_click`;
    const active = Math.abs(position.x) > STICK_ACTIVE || Math.abs(position.y) > STICK_ACTIVE;
    return (
      <g {...part(id)} data-stick={side} data-active={active} data-clicked={on(id)}>
        <circle cx={spot.x} cy={spot.y} r={17} className="pad-stick-well" />
        <circle
          cx={spot.x + position.x * STICK_TRAVEL}
          cy={spot.y + position.y * STICK_TRAVEL}
          r={11}
          className={active ? 'pad-stick-head pad-stick-head--active' : 'pad-stick-head'}
        />
      </g>
    );
  };
  const { dpad, face } = drawing;
  return (
    <figure className="pad-preview" data-layout={layout}>
      <div className="pad-preview-head">
        <strong>{t('settings:controllers.livePreview')}</strong>
        {onLayoutChange !== undefined && (
          <span className="controllers-pills">
            {(['xbox', 'playstation'] as const).map((id) => (
              <button
                key={id}
                type="button"
                aria-pressed={layout === id}
                className={layout === id ? 'controllers-pill controllers-pill--on' : 'controllers-pill'}
                onClick={() => onLayoutChange(id)}
              >
                {id === 'xbox'
                  ? t('settings:controllers.layoutXbox', { defaultValue: 'Xbox' })
                  : t('settings:controllers.layoutPlayStation', { defaultValue: 'PlayStation' })}
              </button>
            ))}
          </span>
        )}
      </div>
      <svg viewBox="0 0 320 200" className="pad-preview-drawing" aria-hidden="true">
        {shoulder('left_trigger', 60, 8, 16)}
        {shoulder('right_trigger', 204, 8, 16)}
        {shoulder('left_bumper', 56, 30, 14)}
        {shoulder('right_bumper', 208, 30, 14)}
        <path d={drawing.body} className="pad-body" />
        <g {...part('guide')}>
          <circle cx={drawing.guide.x} cy={drawing.guide.y} r={8} />
        </g>
        <g {...part('select')}>
          <rect x={drawing.select.x - 7} y={drawing.select.y - 4} width={14} height={8} rx={4} />
        </g>
        <g {...part('start')}>
          <rect x={drawing.start.x - 7} y={drawing.start.y - 4} width={14} height={8} rx={4} />
        </g>
        <g {...part('touchpad')}>
          <rect x={drawing.touchpad.x} y={drawing.touchpad.y} width={drawing.touchpad.w} height={drawing.touchpad.h} rx={5} />
        </g>
        <g {...part('dpad_up')}>
          <rect x={dpad.x - 6} y={dpad.y - 20} width={12} height={14} rx={2} />
        </g>
        <g {...part('dpad_down')}>
          <rect x={dpad.x - 6} y={dpad.y + 6} width={12} height={14} rx={2} />
        </g>
        <g {...part('dpad_left')}>
          <rect x={dpad.x - 20} y={dpad.y - 6} width={14} height={12} rx={2} />
        </g>
        <g {...part('dpad_right')}>
          <rect x={dpad.x + 6} y={dpad.y - 6} width={14} height={12} rx={2} />
        </g>
        {round('north', { x: face.x, y: face.y - 20 })}
        {round('east', { x: face.x + 20, y: face.y })}
        {round('south', { x: face.x, y: face.y + 20 })}
        {round('west', { x: face.x - 20, y: face.y })}
        {stick('left', drawing.leftStick, sticks.left)}
        {stick('right', drawing.rightStick, sticks.right)}
      </svg>
      <figcaption>{t('settings:controllers.liveHint')}</figcaption>
    </figure>
  );
}
