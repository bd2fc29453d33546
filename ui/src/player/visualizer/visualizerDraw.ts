// Drawing of the three canvas modes, one full frame each, in logical pixels
// (the caller scales the context to the device pixel ratio).
import type { VisualizerEngine } from './visualizerEngine';
import { beatAt } from './visualizerRules';

export interface DrawFrame {
  ctx: CanvasRenderingContext2D;
  width: number;
  height: number;
  now: number;
  playing: boolean;
  compact: boolean;
}

function roundedTopBar(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number) {
  const radius = Math.min(r, w / 2, h);
  ctx.beginPath();
  ctx.moveTo(x, y + h);
  ctx.lineTo(x, y + radius);
  ctx.quadraticCurveTo(x, y, x + radius, y);
  ctx.lineTo(x + w - radius, y);
  ctx.quadraticCurveTo(x + w, y, x + w, y + radius);
  ctx.lineTo(x + w, y + h);
  ctx.closePath();
  ctx.fill();
}

export function drawSpectrum(engine: VisualizerEngine, frame: DrawFrame): void {
  const { ctx, width, height, now, playing, compact } = frame;
  const bars = engine.spectrumBars(now, playing, compact, height);
  const gap = compact ? 3 : 6;
  const barWidth = Math.max(3, (width - gap * (bars.count - 1)) / bars.count);
  const gradient = ctx.createLinearGradient(0, height, 0, 0);
  gradient.addColorStop(0, '#2563eb');
  gradient.addColorStop(0.35, '#8b5cf6');
  gradient.addColorStop(0.75, '#ec4899');
  gradient.addColorStop(1, '#06b6d4');
  for (let j = 0; j < bars.count; j++) {
    const x = j * (barWidth + gap);
    const h = bars.heights[j];
    ctx.fillStyle = gradient;
    roundedTopBar(ctx, x, height - h, barWidth, h, compact ? 2 : 4);
    ctx.fillStyle = '#ffffff';
    const cap = compact ? 2 : 3;
    ctx.fillRect(x, Math.max(2, height - bars.peaks[j] - (compact ? 2 : 4)), barWidth, cap);
  }
}

export function drawCircular(engine: VisualizerEngine, frame: DrawFrame): void {
  const { ctx, width, height, now, playing, compact } = frame;
  const cx = width / 2;
  const cy = height / 2;
  const side = Math.min(width, height);
  const inner = side * (compact ? 0.14 : 0.19);
  const outer = side * (compact ? 0.36 : 0.43);
  ctx.save();
  ctx.shadowColor = '#06b6d4';
  ctx.shadowBlur = compact ? 8 : 16;
  ctx.fillStyle = 'rgba(15, 23, 42, 0.85)';
  ctx.beginPath();
  ctx.arc(cx, cy, Math.max(0, inner - 2), 0, Math.PI * 2);
  ctx.fill();
  ctx.restore();
  const rays = engine.circularRays(now, playing, compact, inner, outer);
  const span = outer - inner || 1;
  ctx.lineCap = 'round';
  ctx.lineWidth = compact ? 2.5 : 3.5;
  for (let j = 0; j < rays.count; j++) {
    const angle = (j / rays.count) * Math.PI * 2 - Math.PI / 2;
    const length = rays.heights[j];
    const share = length / span;
    const cos = Math.cos(angle);
    const sin = Math.sin(angle);
    ctx.strokeStyle = `hsl(${(j / rays.count) * 320}, ${85 + share * 15}%, ${50 + share * 25}%)`;
    ctx.beginPath();
    ctx.moveTo(cx + cos * inner, cy + sin * inner);
    ctx.lineTo(cx + cos * (inner + length), cy + sin * (inner + length));
    ctx.stroke();
    const dot = inner + rays.peaks[j] + (compact ? 2 : 4);
    ctx.fillStyle = '#ffffff';
    ctx.beginPath();
    ctx.arc(cx + cos * dot, cy + sin * dot, compact ? 1.2 : 2, 0, Math.PI * 2);
    ctx.fill();
  }
}

const WAVE_LAYERS = [
  { color: 'rgba(6, 182, 212, 0.95)', share: 0.32, frequency: 0.016, speed: 3.5 },
  { color: 'rgba(168, 85, 247, 0.75)', share: 0.22, frequency: 0.024, speed: -2.8 },
  { color: 'rgba(236, 72, 153, 0.55)', share: 0.15, frequency: 0.035, speed: 5.2 },
];

function sampleLine(ctx: CanvasRenderingContext2D, wave: number[], width: number, height: number, scale: number) {
  ctx.beginPath();
  const step = wave.length > 1 ? width / (wave.length - 1) : 0;
  wave.forEach((sample, k) => {
    const y = height / 2 + sample * height * scale;
    if (k === 0) ctx.moveTo(0, y);
    else ctx.lineTo(k * step, y);
  });
  ctx.stroke();
}

export function drawWave(engine: VisualizerEngine, frame: DrawFrame): void {
  const { ctx, width, height, now, playing, compact } = frame;
  const live = engine.liveFrame(now, playing);
  if (live !== null && live.wave.length > 0) {
    ctx.save();
    ctx.strokeStyle = '#06b6d4';
    ctx.lineWidth = compact ? 2.5 : 4;
    ctx.shadowColor = '#06b6d4';
    ctx.shadowBlur = compact ? 8 : 14;
    sampleLine(ctx, live.wave, width, height, 0.42);
    ctx.restore();
    ctx.strokeStyle = 'rgba(168, 85, 247, 0.6)';
    ctx.lineWidth = compact ? 1.5 : 2;
    sampleLine(ctx, live.wave, width, height, 0.35);
    return;
  }
  const n = engine.clock;
  const factor = playing ? 0.65 + 0.45 * Math.max(0, 1 - beatAt(n).phase) ** 3 : 0.06;
  const step = compact ? 4 : 2;
  for (const layer of WAVE_LAYERS) {
    ctx.strokeStyle = layer.color;
    ctx.lineWidth = compact ? 2 : 3.5;
    const amplitude = height * layer.share * factor;
    ctx.beginPath();
    for (let x = 0; x <= width; x += step) {
      const y =
        height / 2 +
        Math.sin(x * layer.frequency + n * layer.speed) * Math.cos(x * layer.frequency * 0.5 + n * layer.speed * 0.5) * amplitude;
      if (x === 0) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    }
    ctx.stroke();
  }
}
