// The guide's estimate of a lane's height: the theme's minimum for the row's
// variant until rows have been measured, then the median of the measured rows.
import { useCallback, useMemo, useState } from 'react';
import { medianRowHeight } from './timeWindow';
import type { VirtualItem } from '../common/VirtualList';

type Variant = 'base' | 'bitrate' | 'playlist' | 'playlistBitrate';

const VARIABLES: Record<Variant, [string, number]> = {
  base: ['--guide-row-min-height', 56],
  bitrate: ['--guide-row-bitrate-min-height', 70],
  playlist: ['--guide-row-playlist-min-height', 76],
  playlistBitrate: ['--guide-row-playlist-bitrate-min-height', 88],
};
const ROW_BORDER_PX = 1;
const REM_PX = 16;

/** A CSS length as pixels: a number with an optional "px", or "rem" at 16 px; null when unreadable. */
export function cssPixels(text: string): number | null {
  const match = /^\s*(\d+(?:\.\d+)?)\s*(px|rem)?\s*$/.exec(text);
  if (match === null) return null;
  return Number(match[1]) * (match[2] === 'rem' ? REM_PX : 1);
}

export function rowVariant(showPlaylistName: boolean, showBitrate: boolean): Variant {
  if (showPlaylistName && showBitrate) return 'playlistBitrate';
  if (showPlaylistName) return 'playlist';
  return showBitrate ? 'bitrate' : 'base';
}

export function baseRowHeight(variant: Variant, root: Element = document.documentElement): number {
  const [name, fallback] = VARIABLES[variant];
  return (cssPixels(getComputedStyle(root).getPropertyValue(name)) ?? fallback) + ROW_BORDER_PX;
}

export function useGuideRowHeight(showPlaylistName: boolean, showBitrate: boolean) {
  const variant = rowVariant(showPlaylistName, showBitrate);
  const base = useMemo(() => baseRowHeight(variant), [variant]);
  const [measured, setMeasured] = useState<number | null>(null);
  const onMeasured = useCallback((items: readonly VirtualItem[]) => {
    const median = medianRowHeight(items.map((item) => item.size));
    if (median !== null) setMeasured((current) => (current === median ? current : median));
  }, []);
  return { estimate: measured ?? base, onMeasured };
}
