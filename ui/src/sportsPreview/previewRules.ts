// The sports preview pane's height and the picture it asks of the player.
import { readStoredInteger, writeStoredText } from '../common/storage';

export const PREVIEW_HEIGHT_KEY = 'sportsPreviewHeight';
export const DEFAULT_PREVIEW_HEIGHT = 400;
export const MIN_PREVIEW_HEIGHT = 150;
// The tabs stay reachable below the pane.
const KEPT_BELOW = 100;

export type AspectRatio = 'fit' | 'fill' | 'stretch' | '16:9' | '4:3';

/** Between 150 px and the window height less 100 (never below 150 on a tiny window). */
export function clampPreviewHeight(height: number, windowHeight: number): number {
  const top = Math.max(MIN_PREVIEW_HEIGHT, windowHeight - KEPT_BELOW);
  return Math.round(Math.min(top, Math.max(MIN_PREVIEW_HEIGHT, height)));
}

export function storedPreviewHeight(): number {
  const value = readStoredInteger(PREVIEW_HEIGHT_KEY, DEFAULT_PREVIEW_HEIGHT);
  return value > 0 ? value : DEFAULT_PREVIEW_HEIGHT;
}

export function storePreviewHeight(height: number): void {
  writeStoredText(PREVIEW_HEIGHT_KEY, Math.round(height));
}

/** The player's picture for the hub's aspect choice; `panscan` only where the pane is placed. */
export function previewPictureProperties(aspect: AspectRatio, withPanscan = true): Record<string, string | number | boolean> {
  const properties: Record<string, string | number | boolean> = {
    'video-zoom': 0,
    'video-align-x': 0,
    'video-align-y': 0,
    'video-aspect-override': aspect === '4:3' || aspect === '16:9' ? aspect : -1,
    keepaspect: aspect !== 'stretch',
  };
  if (withPanscan) properties.panscan = aspect === 'fill' ? 1 : 0;
  return properties;
}
