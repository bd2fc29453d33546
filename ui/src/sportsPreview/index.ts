// The sports hub's video preview: the pane the desktop draws the playing
// game into, its resizer, and the multiview cells over it. The shell places
// it in the hub (the sports screens stay free of the player).
export { SportsPreview, type SportsPreviewProps } from './SportsPreview';
export type { PreviewRect } from './SportsPreviewPane';
export type { AspectRatio } from './previewRules';
